#pragma once

#include "stuSTAMP.h"

#include <QDialog>
#include <QString>
#include <vector>

class QTreeWidget;
class QWidget;

// "印章管理": the stored stamps with a preview; adds stamps (their pictures are
// copied into the "Stamp/" folder), deletes them and starts the stamp maker.
class CStampManage : public QDialog
{
    Q_OBJECT
public:
    explicit CStampManage(QWidget* parent = nullptr);

    void LoadStampList();
    bool SaveStampList();
    void RefreshTree();
    // The steps after the add dialog: checks and copies the picture, appends
    // the stamp, rebuilds the tree and writes the list. False when nothing
    // was added.
    bool AddStamp(const QString& name, const QString& picture, const QString& password);

    const std::vector<stuSTAMP>& GetStampList() const { return m_stamps; }
    QTreeWidget* GetTree() const { return m_pTree; }
    const QString& GetPreviewPath() const { return m_strPreview; }

    // The picture file name for the next stamp: "Stamp%d" with the first N
    // from 0 to 499 that is part of no stored path; empty when none is free.
    static QString FreeStampName(const std::vector<stuSTAMP>& stamps);
    // Where a picture of that size is drawn in the preview area.
    static QRect PreviewRect(const QSize& picture, const QRect& area);

public slots:
    void OnBtnAdd();
    void OnBtnDelete();
    bool OnBtnMakeStamp();
    void OnTreeSelChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int SelectedStampIndex() const;

    QTreeWidget* m_pTree;
    QWidget* m_pPreviewArea;
    QString m_strPreview;
    std::vector<stuSTAMP> m_stamps;
};
