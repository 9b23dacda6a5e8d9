/*
 * Builds the outbox send window and runs it. The constructor lays out the widgets, wires the
 * buttons and check boxes, then fills the list once from SendControl's outbox, one row per fax
 * with its sequence id stored on column 0. Only ticked rows are sent; highlighted rows matter only
 * through the tick-highlighted box. Sending walks the ticked rows in list order and queues each
 * upload until the queue refuses one, then only counts the rest. An empty outbox relabels the send
 * button, and that label later turns a click into a request for a new fax.
 */
#include "CdlgSendFax.h"

#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "FaxTime.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "SendControl.h"
#include "StrUtil.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Both the empty-outbox label and the test in IsNewFaxOffer read this one text, so the button's
// mode is tied to its label; changing one place without the other breaks the new-fax offer.
const char kNewFax[] = "写新传真";
// The timed-send column takes the rest of the width, so its date and time
// show whole.
const int kColumnWidths[] = {200, 115, 150};

// 收件人号码: the first number, "*" when there are more; a marketing fax
// has none.
QString RecipientText(const FAX_INFO_CREATE& fax)
{
    if (fax.called_nums.empty())
        return QStringLiteral("营销传真");
    QString text = GbkCodec::ToUnicode(fax.called_nums.front());
    // Example: numbers {A, B, C} show as "A*"; a single number shows as it is.
    if (fax.called_nums.size() > 1)
        text += QLatin1Char('*');
    return text;
}

// Columns follow the header LoadOutbox sets: subject, recipient, edit time, timed send. Each row
// starts unticked, and the sequence id under Qt::UserRole on column 0 is what Ctl_SendFax hands to
// QueueUpload; sorting moves rows, but each id moves with its row.
void AddOutboxRow(QTreeWidget* list, const FAX_INFO_CREATE& fax)
{
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, GbkCodec::ToUnicode(fax.fax_subject));
    row->setText(1, RecipientText(fax));
    row->setText(2, FaxTime::Text(fax.time_up));
    row->setText(3, FaxTime::Text(fax.time_fix));
    row->setIcon(0, QIcon(QStringLiteral(":/png_main/Resources/png_main/main_9.png")));
    row->setCheckState(0, Qt::Unchecked);
    row->setData(0, Qt::UserRole, uint(fax.fax_seq_id));
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(name));
    check->setMinimumHeight(20);
    return check;
}
} // namespace

// Only the list, the three check boxes and the send button are kept in members; the layouts belong
// to the window through Qt's parenting.
void Ui_CdlgSendFax::setupUi(QWidget* window)
{
    window->setObjectName(QStringLiteral("CdlgSendFax"));
    window->resize(647, 433);
    window->setWindowIcon(QIcon(QStringLiteral(":/other/Resources/transparent.png")));
    window->setStyleSheet(QString());
    window->setWindowTitle(QStringLiteral("请选择要发送的传真"));

    auto* layout = new QVBoxLayout(window);
    tree_WaitSendList = new QTreeWidget(window);
    tree_WaitSendList->setObjectName(QStringLiteral("tree_WaitSendList"));
    tree_WaitSendList->setStyleSheet(
        QStringLiteral("QTreeWidget::item\n{\t\n\theight:18px;\n\tselection-background-color: "
                       "rgb(170, 170, 0);\n\tselection-color: rgb(255, 255, 255);\n}"));
    tree_WaitSendList->setAlternatingRowColors(true);
    // ExtendedSelection lets several rows be highlighted at once, which Ctl_highlightSel then
    // ticks or unticks together.
    tree_WaitSendList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_WaitSendList->setRootIsDecorated(false);
    // Rows stay in the store's order until the user sorts by a column.
    tree_WaitSendList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    tree_WaitSendList->setSortingEnabled(true);
    tree_WaitSendList->setAllColumnsShowFocus(true);
    tree_WaitSendList->setAcceptDrops(false);
    layout->addWidget(tree_WaitSendList);

    auto* checks = new QHBoxLayout();
    check_SelAll = MakeCheck(window, "check_SelAll", QStringLiteral("全选"));
    check_Inverse = MakeCheck(window, "check_Inverse", QStringLiteral("反选"));
    check_highlightSel = MakeCheck(window, "check_highlightSel", QStringLiteral("勾选高亮项目"));
    checks->addWidget(check_SelAll);
    checks->addWidget(check_Inverse);
    checks->addWidget(check_highlightSel);
    checks->addStretch();
    layout->addLayout(checks);

    auto* buttons = new QHBoxLayout();
    btn_SendSelectFax = new QPushButton(QStringLiteral("发送"), window);
    btn_SendSelectFax->setObjectName(QStringLiteral("btn_SendSelectFax"));
    btn_SendSelectFax->setMinimumWidth(180);
    buttons->addStretch();
    buttons->addWidget(btn_SendSelectFax);
    buttons->addStretch();
    layout->addLayout(buttons);
}

// The window deletes itself when closed, so whoever creates it must not keep using or delete the
// pointer after close().
CdlgSendFax::CdlgSendFax(SendControl& sending, QWidget* parent)
    : QWidget(parent), m_sending(sending)
{
    ui.setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    CentreOnDesktop(this);
    connect(ui.btn_SendSelectFax, &QPushButton::clicked, this, &CdlgSendFax::Ctl_SendFax);
    connect(ui.check_SelAll, &QCheckBox::clicked, this, &CdlgSendFax::Ctl_SelAll);
    connect(ui.check_Inverse, &QCheckBox::clicked, this, &CdlgSendFax::Ctl_Inverse);
    connect(ui.check_highlightSel, &QCheckBox::clicked, this, &CdlgSendFax::Ctl_highlightSel);
    connect(ui.tree_WaitSendList, &QTreeWidget::itemSelectionChanged, this,
            &CdlgSendFax::slot_SelChange);
    LoadOutbox();
}

void CdlgSendFax::LoadOutbox()
{
    QTreeWidget* list = ui.tree_WaitSendList;
    list->setHeaderLabels({QStringLiteral("主题"), QStringLiteral("收件人号码"),
                           QStringLiteral("编辑时间"), QStringLiteral("定时发送")});
    // The loop bound matches the three entries of kColumnWidths; the fourth column is sized by
    // stretching the last section.
    for (int column = 0; column < 3; ++column)
        list->setColumnWidth(column, kColumnWidths[column]);
    list->header()->setStretchLastSection(true);
    for (const FAX_INFO_CREATE& fax : m_sending.OutboxFaxes())
        AddOutboxRow(list, fax);
    // An empty outbox swaps the four-column list for the one-column offer.
    if (list->topLevelItemCount() == 0)
        ShowEmptyOutbox();
}

void CdlgSendFax::ShowEmptyOutbox()
{
    setWindowTitle(QStringLiteral(" "));
    ui.btn_SendSelectFax->setText(QString::fromUtf8(kNewFax));
    ui.btn_SendSelectFax->setStyleSheet(QStringLiteral("background-color:#45b97c"));
    QTreeWidget* list = ui.tree_WaitSendList;
    // clear() drops any rows, and a column count of 1 leaves a single header cell for the prompt.
    list->clear();
    list->setColumnCount(1);
    list->setHeaderLabels({QStringLiteral("待发件箱无传真,请先[写新传真]")});
    list->headerItem()->setBackground(0, QColor(QStringLiteral("#FF9966")));
}

// Offer mode is read from the button label rather than from a flag: any text containing kNewFax
// counts.
bool CdlgSendFax::IsNewFaxOffer() const
{
    return ui.btn_SendSelectFax->text().contains(QString::fromUtf8(kNewFax));
}

void CdlgSendFax::Ctl_SendFax()
{
    // In offer mode the window closes before it emits. Deletion waits for the event loop, so the
    // object still exists while it emits newFaxAsked.
    if (IsNewFaxOffer())
    {
        close();
        emit newFaxAsked();
        return;
    }
    QTreeWidget* list = ui.tree_WaitSendList;
    int ticked = 0;
    int refused = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        ++ticked;
        // After the first refusal no further upload is tried; each remaining ticked row is only
        // counted. Example: rows 1 to 4 ticked and row 2 refused. Row 1 is queued and unticked,
        // rows 2, 3 and 4 stay ticked, and refused ends at 3.
        if (refused > 0)
        {
            ++refused;
            continue;
        }
        // A queued row is unticked at once, so a retry after a refusal does not queue it twice.
        if (m_sending.QueueUpload(row->data(0, Qt::UserRole).toUInt(), SendControl::Upload::Fax))
            row->setCheckState(0, Qt::Unchecked);
        else
            ++refused;
    }
    // With nothing ticked a tip is centred inside the window (mode 1) and the window stays open.
    if (ticked == 0)
    {
        CdlgTag::ShowInfoTag(this, QStringLiteral("请勾选要发送的传真."), 1);
        return;
    }
    if (refused > 0)
    {
        // The queue is full: what did not go stays ticked for another try.
        MessageSink::Instance().Information(
            this, QString(),
            QStringLiteral("发送任务太多,还有%1份传真没有发送,请稍后再发送.").arg(refused));
        return;
    }
    // The window closes only when every ticked fax was queued.
    close();
}

// Sets every row to the box's state, then clears the other two boxes, whose ticks no longer
// describe the list.
void CdlgSendFax::Ctl_SelAll(bool bCheck)
{
    QTreeWidget* list = ui.tree_WaitSendList;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, bCheck ? Qt::Checked : Qt::Unchecked);
    ui.check_Inverse->setChecked(false);
    ui.check_highlightSel->setChecked(false);
    list->setFocus();
}

// Flips each row; a partly checked row counts as unticked and becomes ticked. The box's own state
// is ignored, so each click inverts again.
void CdlgSendFax::Ctl_Inverse(bool)
{
    QTreeWidget* list = ui.tree_WaitSendList;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* row = list->topLevelItem(i);
        row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    ui.check_highlightSel->setChecked(false);
    list->setFocus();
}

// Applies the box's state to the highlighted rows only; with none highlighted nothing changes and
// the box stays as clicked.
void CdlgSendFax::Ctl_highlightSel(bool bCheck)
{
    QTreeWidget* list = ui.tree_WaitSendList;
    const QList<QTreeWidgetItem*> highlighted = list->selectedItems();
    if (highlighted.isEmpty())
        return;
    for (QTreeWidgetItem* row : highlighted)
        row->setCheckState(0, bCheck ? Qt::Checked : Qt::Unchecked);
    // The select-all box follows whether the highlight covers every row: 3 highlighted rows out of
    // 5 leave it unticked.
    ui.check_SelAll->setChecked(highlighted.size() == list->topLevelItemCount());
    ui.check_Inverse->setChecked(false);
    list->setFocus();
}

// Any change of highlight clears the box, because its tick referred to the rows highlighted when
// it was clicked.
void CdlgSendFax::slot_SelChange()
{
    ui.check_highlightSel->setChecked(false);
}
