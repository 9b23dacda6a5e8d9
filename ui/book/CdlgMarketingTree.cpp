/*
 * Lets the user collect up to ten marketing targets, each a region path with a trade, and asks
 * MarketingControl for the count of numbers for each. The region and trade trees show m_lists, a
 * copy of the control's kept lists, reloaded when listsUpdated brings different ones. Adding a
 * target appends it to m_arrMarkObj, rebuilds the ticked list from that vector and asks for its
 * count. countAnswered then fills the count or drops the target. Unticking a row removes its
 * target at once but the row itself only later, and m_unticked bridges that gap. Confirming emits
 * the targets once every count is known.
 */
#include "CdlgMarketingTree.h"

#include "CdlgCreateFax.h"
#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "MessageSink.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Ctl_LookSelCount refuses to add a target once this many are chosen.
constexpr int kMaxTargets = 10;
constexpr int kRegionLevels = 3; // country, province, city
// Shown in the trade tree in place of an empty trade, and turned back into an empty trade when the
// user chooses it.
const char* const kAllTrades = "所有行业";
const char* const kTitle = "选择营销目标";

// Sets the row height in pixels and the colours of a selected row.
QString ItemStyle(int height)
{
    return QStringLiteral("QTreeWidget::item\n{\t\n\theight:%1px;\n\tselection-background-color: "
                          "rgb(170, 170, 0);\n\tselection-color: rgb(255, 255, 255);\n}")
        .arg(height);
}

QTreeWidget* MakeTree(QWidget* parent, const char* name, const QStringList& headers)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setColumnCount(headers.size());
    tree->setHeaderLabels(headers);
    return tree;
}

QString RegionText(const BASE_MARKET_& target)
{
    return CdlgCreateFax::FormatMarketRegion(target.strCountry, target.strProvince, target.strCity);
}

QString VocationText(const BASE_MARKET_& target)
{
    return CdlgCreateFax::FormatMarketVocation(target.strVocation);
}

// Compared level by level: joined texts could make two different targets
// look alike ("中国","广东东莞","" and "中国","广东","东莞").
bool SameTarget(const BASE_MARKET_& a, const BASE_MARKET_& b)
{
    // The count is left out of the comparison, so a target still waiting matches the answer that
    // carries its count.
    return a.strCountry == b.strCountry && a.strProvince == b.strProvince &&
           a.strCity == b.strCity && a.strVocation == b.strVocation;
}

} // namespace

void Ui_CdlgMarketingTree::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgMarketingTree"));
    dialog->resize(667, 556);
    dialog->setWindowTitle(QString::fromUtf8(kTitle));
    auto* outer = new QVBoxLayout(dialog);

    auto* top = new QHBoxLayout;
    auto* buttons = new QVBoxLayout;
    btn_LookSelect = new QPushButton(QStringLiteral("添加选中"), dialog);
    btn_LookSelect->setObjectName(QStringLiteral("btn_LookSelect"));
    btn_Ok = new QPushButton(QStringLiteral("确定"), dialog);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    buttons->addWidget(btn_LookSelect);
    buttons->addWidget(btn_Ok);
    top->addLayout(buttons);
    tree_MarkList =
        MakeTree(dialog, "tree_MarkList",
                 {QStringLiteral("地区"), QStringLiteral("行业"), QStringLiteral("数量")});
    tree_MarkList->setMaximumHeight(100);
    top->addWidget(tree_MarkList, 1);
    top->addStretch();
    outer->addLayout(top);

    auto* lists = new QHBoxLayout;
    tree_Region = MakeTree(dialog, "tree_Region", {QStringLiteral("请选择地区")});
    tree_Region->setStyleSheet(ItemStyle(18));
    tree_Vocation = MakeTree(dialog, "tree_Vocation", {QStringLiteral("请选择行业")});
    tree_Vocation->setStyleSheet(ItemStyle(20));
    lists->addWidget(tree_Region, 2);
    lists->addWidget(tree_Vocation, 3);
    outer->addLayout(lists);
}

CdlgMarketingTree::CdlgMarketingTree(MarketingControl& marketing, QWidget* parent)
    : QDialog(parent), m_marketing(marketing)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    CentreOnDesktop(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui.tree_MarkList->setColumnWidth(0, 220);
    ui.tree_MarkList->setColumnWidth(1, 220);

    // Connected before AskLists, so an answer delivered during that call still reaches the dialog.
    connect(&m_marketing, &MarketingControl::countAnswered, this, &CdlgMarketingTree::OnCount);
    connect(&m_marketing, &MarketingControl::listsUpdated, this,
            &CdlgMarketingTree::OnListsUpdated);
    // Fills the trees at once from the kept lists. The title then says fresher lists are being
    // asked for, until OnListsUpdated resets it.
    LoadMarketingTree();
    m_marketing.AskLists();
    setWindowTitle(QString::fromUtf8(kTitle) + QStringLiteral("(正在更新列表...)"));

    connect(ui.btn_LookSelect, &QPushButton::clicked, this, &CdlgMarketingTree::Ctl_LookSelCount);
    connect(ui.btn_Ok, &QPushButton::clicked, this, &CdlgMarketingTree::Ctl_Ok);
    connect(ui.tree_MarkList, &QTreeWidget::itemChanged, this, &CdlgMarketingTree::slot_ItemChange);
}

// ---- the region and trade lists

void CdlgMarketingTree::LoadMarketingTree()
{
    ui.tree_Region->clear();
    ui.tree_Vocation->clear();
    // Clearing the chosen list deletes its rows, so m_unticked is emptied with them. A caller that
    // keeps targets rebuilds the rows with RefreshMarkList.
    ui.tree_MarkList->clear();
    m_unticked.clear();
    m_lists = m_marketing.KeptLists();
    LoadRegions();
    LoadVocations();
}

void CdlgMarketingTree::LoadRegions()
{
    // Builds three levels: countries (expanded), then provinces, then cities. Only rows with
    // nothing below them are accepted as targets.
    for (const MarketingRegion& country : m_lists.countries)
    {
        auto* countryRow = new QTreeWidgetItem(ui.tree_Region, {country.name});
        countryRow->setExpanded(true);
        for (const MarketingRegion& province : country.below)
        {
            auto* provinceRow = new QTreeWidgetItem(countryRow, {province.name});
            for (const MarketingRegion& city : province.below)
                new QTreeWidgetItem(provinceRow, {city.name});
        }
    }
}

void CdlgMarketingTree::LoadVocations()
{
    for (const QString& trade : m_lists.trades)
        new QTreeWidgetItem(ui.tree_Vocation,
                            {trade.isEmpty() ? QString::fromUtf8(kAllTrades) : trade});
}

// ---- the chosen targets

void CdlgMarketingTree::Tip(QWidget* anchor, const QString& text)
{
    CdlgTag::ShowInfoTag(anchor, text, 1);
}

bool CdlgMarketingTree::IsChosen(const BASE_MARKET_& target) const
{
    for (const BASE_MARKET_& chosen : m_arrMarkObj)
        if (SameTarget(chosen, target))
            return true;
    return false;
}

void CdlgMarketingTree::Ctl_LookSelCount()
{
    // Refusals come in this order: the limit, a missing region, a missing trade, a region that has
    // rows below it, then a duplicate. Each shows a tip and adds nothing.
    if (m_arrMarkObj.size() >= kMaxTargets)
        return Tip(this, QStringLiteral("营销地区的选择一次最多不能超过%1个").arg(kMaxTargets));
    const QList<QTreeWidgetItem*> regions = ui.tree_Region->selectedItems();
    if (regions.isEmpty())
        return Tip(ui.tree_Region, QStringLiteral("请选择一个地区"));
    const QList<QTreeWidgetItem*> trades = ui.tree_Vocation->selectedItems();
    if (trades.isEmpty())
        return Tip(ui.tree_Vocation, QStringLiteral("请选择一个行业"));
    QTreeWidgetItem* region = regions.front();
    // A country or province with nothing below it has no children, so it is accepted too.
    if (region->childCount() > 0)
    {
        region->setExpanded(true);
        return Tip(ui.tree_Region, QStringLiteral("请选择市一级的地区"));
    }

    // Walks up from the chosen row. For example, city 东莞 under 广东 under 中国 gives ["中国","广东","东莞"],
    // while a childless province gives ["中国","广东"], padded to ["中国","广东",""].
    QStringList path;
    for (QTreeWidgetItem* level = region; level != nullptr; level = level->parent())
        path.prepend(level->text(0));
    while (path.size() < kRegionLevels)
        path.append(QString());
    BASE_MARKET_ target;
    target.strCountry = path.at(0);
    target.strProvince = path.at(1);
    target.strCity = path.at(2);
    const QString trade = trades.front()->text(0);
    target.strVocation = trade == QString::fromUtf8(kAllTrades) ? QString() : trade;
    // Duplicates are judged on all four texts, so the same city with another trade is a new
    // target.
    if (IsChosen(target))
        return Tip(ui.tree_MarkList, QStringLiteral("这个地区及行业已经添加了"));

    m_arrMarkObj.append(target);
    RefreshMarkList();
    // The count arrives later through countAnswered and is handled in OnCount.
    m_marketing.AskCount(target);
}

void CdlgMarketingTree::RefreshMarkList()
{
    // Rebuilt wholly from m_arrMarkObj. Clearing deletes every row, so pointers kept in m_unticked
    // are stale and are dropped too.
    ui.tree_MarkList->clear();
    m_unticked.clear();
    for (const BASE_MARKET_& target : m_arrMarkObj)
    {
        // Filled before it joins the list, so building it signals no change.
        auto* row = new QTreeWidgetItem;
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Checked);
        row->setText(0, RegionText(target));
        row->setText(1, VocationText(target));
        // A count of 0 means no answer has come yet, shown as 正在查询.
        row->setText(2, target.nNumCount == 0 ? QStringLiteral("正在查询")
                                              : QString::number(target.nNumCount));
        ui.tree_MarkList->addTopLevelItem(row);
    }
}

int CdlgMarketingTree::TargetIndexOf(QTreeWidgetItem* row) const
{
    // Rows before this one that are still waiting to be removed are skipped. For example, with
    // rows A, B, C, untick A (vector becomes B, C), then untick C before the rebuild: only B
    // counts, so C maps to index 1.
    const int position = ui.tree_MarkList->indexOfTopLevelItem(row);
    int index = 0;
    for (int i = 0; i < position; ++i)
        if (!m_unticked.contains(ui.tree_MarkList->topLevelItem(i)))
            ++index;
    return index;
}

void CdlgMarketingTree::slot_ItemChange(QTreeWidgetItem* item, int column)
{
    // Reacts only when column 0 loses its tick, and only once per row, since a row already in
    // m_unticked is ignored.
    if (column != 0 || item->checkState(0) != Qt::Unchecked || m_unticked.contains(item))
        return;
    const int index = TargetIndexOf(item);
    // Guards against a row with no matching target in the vector.
    if (index >= m_arrMarkObj.size())
        return;
    m_arrMarkObj.remove(index);
    // The list is still delivering this change to the row: it goes once the
    // delivery is over.
    m_unticked.insert(item);
    // Deferred because the rebuild deletes this row, which must not happen while itemChanged is
    // still being delivered for it.
    QTimer::singleShot(0, this, &CdlgMarketingTree::RefreshMarkList);
}

void CdlgMarketingTree::Ctl_Ok()
{
    // A count of 0 means the target is still waiting. Confirming is refused until every target has
    // its count or has been removed.
    for (const BASE_MARKET_& target : m_arrMarkObj)
        if (target.nNumCount == 0)
        {
            MessageSink::Instance().Information(
                this, QStringLiteral("提示"),
                QStringLiteral(
                    "还有正在查询数量的营销地区,请等待查询结束或者先删除正在查询的任务."));
            return;
        }
    emit sig_MarketingTree(m_arrMarkObj);
    // The dialog was set to delete on close, so it is gone after this.
    close();
}

// ---- answers of the server

void CdlgMarketingTree::OnCount(const BASE_MARKET_& answer)
{
    // Only the first matching target is updated. An answer for a target no longer chosen matches
    // nothing and is dropped.
    for (int i = 0; i < m_arrMarkObj.size(); ++i)
    {
        if (!SameTarget(m_arrMarkObj.at(i), answer))
            continue;
        // A zero answer means the server holds no numbers for it, so the target is removed and the
        // user is told.
        if (answer.nNumCount != 0)
            m_arrMarkObj[i].nNumCount = answer.nNumCount;
        else
        {
            const QString text = RegionText(answer) + QLatin1Char('\n') + VocationText(answer) +
                                 QStringLiteral("\n\n号码数量为0,请选择其它.");
            m_arrMarkObj.remove(i);
            // The answer arrives inside the task's handling: the box opens after it.
            QTimer::singleShot(
                0, this,
                [this, text]()
                { MessageSink::Instance().Information(this, QStringLiteral("提示"), text); });
        }
        RefreshMarkList();
        return;
    }
}

void CdlgMarketingTree::OnListsUpdated()
{
    setWindowTitle(QString::fromUtf8(kTitle));
    // When the lists are unchanged, the trees and the user's selection in them stay as they are.
    if (m_marketing.KeptLists() == m_lists)
        return;
    // LoadMarketingTree empties the chosen list's rows while m_arrMarkObj keeps the targets, so
    // the rows are rebuilt right after.
    LoadMarketingTree();
    RefreshMarkList();
}
