#pragma once

#include "MarketingControl.h"
#include "STU_dlgCreateData.h"

#include <QDialog>
#include <QSet>
#include <QVector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class Ui_CdlgMarketingTree
{
public:
    void setupUi(QDialog* dialog);

    QPushButton* btn_LookSelect = nullptr;
    QPushButton* btn_Ok = nullptr;
    QTreeWidget* tree_MarkList = nullptr;
    QTreeWidget* tree_Region = nullptr;
    QTreeWidget* tree_Vocation = nullptr;
};

// Chooses up to ten marketing targets, each a city-level region with one
// trade (or every trade), with the count of fax numbers the server holds for
// it. The region and trade lists are the ones kept from the last time, asked
// for afresh on opening; each chosen target's count is asked for. The chosen
// targets go to the compose window through sig_MarketingTree.
class CdlgMarketingTree : public QDialog
{
    Q_OBJECT
public:
    CdlgMarketingTree(MarketingControl& marketing, QWidget* parent);

    const QVector<BASE_MARKET_>& Targets() const { return m_arrMarkObj; }

    Ui_CdlgMarketingTree ui;

signals:
    void sig_MarketingTree(QVector<BASE_MARKET_> arrMarkObj);

public slots:
    void Ctl_LookSelCount();
    void Ctl_Ok();
    void slot_ItemChange(QTreeWidgetItem* item, int column);

private:
    void LoadMarketingTree();
    void LoadRegions();
    void LoadVocations();
    void RefreshMarkList();
    void OnCount(const BASE_MARKET_& answer);
    void OnListsUpdated();
    bool IsChosen(const BASE_MARKET_& target) const;
    // The target a row of the list stands for: rows waiting to be removed
    // have already left the vector.
    int TargetIndexOf(QTreeWidgetItem* row) const;
    void Tip(QWidget* anchor, const QString& text);

    MarketingControl& m_marketing;
    MarketingLists m_lists; // what the lists show
    QVector<BASE_MARKET_> m_arrMarkObj;
    // Rows unticked by the user, removed once their change has been handled.
    QSet<QTreeWidgetItem*> m_unticked;
};
