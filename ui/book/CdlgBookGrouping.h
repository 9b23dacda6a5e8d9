#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class Ui_CdlgBookGrouping
{
public:
    void setupUi(QDialog* dialog);

    QTreeWidget* tree_BookGrouping = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
};

// Picks the target group of a move or copy from a tree the caller builds.
// The run's result is the chosen item's role value, 0 for none.
class CdlgBookGrouping : public QDialog
{
    Q_OBJECT
public:
    explicit CdlgBookGrouping(QWidget* parent);

    // The tree takes the item over and shows its first level.
    void SetGroupTree(QTreeWidgetItem* root);

    Ui_CdlgBookGrouping ui;

private slots:
    void Ctl_OK();
    void Ctl_Cancel();
};
