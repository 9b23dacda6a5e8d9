// The box tree, the fax lists and the page view as the user meets them in the
// main window: counts in the captions, rows per box and page, the state
// texts, the toolbar per box, the row's operation button, the recipient
// pop-up and the image of the current row; and the demo account's faxes
// arriving through the real client from the fake fax server.

#include "ClientFixture.h"

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CdlgImgwidget.h"
#include "CdlgTag.h"
#include "CobjTaskPool.h"
#include "Constants.h"
#include "FaxBoxListing.h"
#include "FaxRowCommands.h"
#include "FaxSendState.h"
#include "FaxTime.h"
#include "GbkCodec.h"
#include "PageWidget.h"
#include "ReceiveControl.h"
#include "StrUtil.h"
#include "TiffFixture.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

namespace
{
constexpr uint32_t kNow = 1700000000;
constexpr uint32_t kSendSeq = 100000000;
constexpr uint32_t kMarketSeq = 200000000;
constexpr uint32_t kCreateSeq = 400000000;

// The box tree's items by their place under the root.
const QMap<CURRENT_SEL_GROUPS, QList<int>> kBoxPaths = {
    {GROUP_INBOX, {0}},     {GROUP_DRAFTS, {1}},     {GROUP_OUTBOX, {2}},
    {GROUP_SENT, {3}},      {GROUP_SENDING, {3, 0}}, {GROUP_SUCCEEDED, {3, 1}},
    {GROUP_FAILED, {3, 2}}, {GROUP_MASS, {3, 3}},    {GROUP_MARKETING, {3, 4}},
    {GROUP_RECYCLE, {4}},
};

FAX_INFO_NUMBER Number(const char* num, uint8_t state, uint8_t error = 0, int retries = 0)
{
    FAX_INFO_NUMBER number;
    number.num = num;
    number.state_code = state;
    number.error_code = error;
    number.retrytime = retries;
    return number;
}

// One sent fax; ended ones count as succeeded unless told otherwise.
struct Sent
{
    uint32_t id;
    std::vector<FAX_INFO_NUMBER> numbers;
    bool ended = true;
    uint8_t successMark = 1;
    uint8_t taskState = 1;
    uint16_t flags = 0;
    int8_t conversion = 3;
    const char* subject = "";
};

// The client with the store of a user "boxes" open, and no server.
class BoxesFixture : public ClientFixture
{
public:
    BoxesFixture() : ClientFixture(false)
    {
        CObjCurrentUser* user = hub->GetCurrentUser();
        user->SetAccount("boxes");
        user->CreateUserDirs();
        user->OnLogin(true);
        hub->OpenUserDB();
        db = hub->GetFaxInfoDB();
        window->resize(1200, 800);
    }

    void AddRecv(uint32_t id, const char* caller, uint32_t time, uint16_t flags = 8)
    {
        FAX_INFO_RECV fax;
        fax.fax_seq_id = id;
        fax.caller = caller;
        fax.time_up = time;
        fax.fax_size = 40 * 1024 + 7;
        fax.fax_pages = 2;
        fax.Flags = flags;
        QVERIFY(db->InsertRecvPool(fax));
    }

    void AddSent(const Sent& sent)
    {
        FAX_INFO_SEND fax;
        fax.fax_seq_id = sent.id;
        fax.fax_subject = GbkCodec::FromUnicode(QString::fromUtf8(sent.subject));
        fax.numbers = sent.numbers;
        fax.rep = sent.numbers.size() > 1 ? 1 : 0;
        fax.is_send_end = sent.ended;
        fax.success_mark = sent.successMark;
        fax.fi_state_ind = sent.taskState;
        fax.Flags = sent.flags;
        fax.cov_status = sent.conversion;
        fax.time_up = kNow + sent.id;
        fax.fax_size = 3 * 1024;
        fax.fax_pages = 1;
        QVERIFY(db->InsertSendPool(fax));
    }

    void AddMarket(uint32_t id, bool ended, uint8_t taskState, uint16_t flags = 0)
    {
        FAX_INFO_MARKET fax;
        fax.fax_seq_id = id;
        fax.fax_subject = "promo";
        fax.is_send_end = ended;
        fax.fi_state_ind = taskState;
        fax.total_num = 10;
        fax.send_num = 4;
        fax.success_num = 2;
        fax.Flags = flags;
        fax.cov_status = 3;
        fax.time_up = kNow + id;
        QVERIFY(db->InsertMarketPool(fax));
    }

    void AddCreated(uint32_t id, uint16_t flags, std::vector<std::string> numbers = {})
    {
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = id;
        fax.Flags = flags;
        fax.fax_subject = "draft";
        fax.called_nums = std::move(numbers);
        fax.time_up = kNow + id;
        fax.server_cov_state = -1;
        QVERIFY(db->InsertCreatePool(fax));
    }

    // Faxes in every box: 3 received (+1 recycled), 2 drafts, 1 outbox
    // (+1 recycled), 2 succeeded, 1 failed, 1 group send with failed
    // numbers (in 群发 alone), 1 sending (+1 recycled), marketing: 1 ended
    // and 1 sending.
    void FillEveryBox()
    {
        AddRecv(11, "075526880001", kNow + 1);
        AddRecv(12, "02161230002", kNow + 2);
        AddRecv(13, "01088990003", kNow + 3);
        AddRecv(14, "07552688", kNow + 5, 8 | 4);
        AddCreated(1, LOCAL_BOX_DRAFT, {"075500000001", "075500000002"});
        AddCreated(2, LOCAL_BOX_DRAFT);
        AddCreated(3, LOCAL_BOX_WAIT_SEND, {"075500000003"});
        AddCreated(4, LOCAL_BOX_DRAFT | 4);
        AddSent({21, {Number("02100000021", 2)}, true, 1, 1, 0, 3, "成功一"});
        AddSent({22, {Number("02100000022", 2)}, true, 1, 1, 0, 3, "成功二"});
        AddSent({23, {Number("02100000023", 3, 4)}, true, 2, 1, 0, 3, "失败"});
        AddSent({24,
                 {Number("02100000024", 0), Number("02100000025", 2), Number("02100000026", 3, 1)},
                 true,
                 3,
                 1,
                 0,
                 3,
                 "群发"});
        AddSent({25, {Number("02100000027", 1, 0, 2)}, false, 0, 0, 0, 3, "在发"});
        AddSent({26, {Number("02100000028", 2)}, true, 1, 1, 4, 3, "回收"});
        AddMarket(31, true, 1);
        AddMarket(32, false, 6);
        control->Boxes()->UpdateBoxCounts();
    }

    QTreeWidgetItem* Box(CURRENT_SEL_GROUPS group) const
    {
        QTreeWidgetItem* item = window->ui.tree_GroupBox->topLevelItem(0);
        for (int child : kBoxPaths.value(group))
            item = item->child(child);
        return item;
    }

    // Clicks the box in the tree: the window rebuilds the list.
    void Select(CURRENT_SEL_GROUPS group)
    {
        window->ui.tree_GroupBox->setCurrentItem(Box(group));
        QCOMPARE(control->Boxes()->GetCurSelGroup(), group);
    }

    QTreeWidget* List() const { return window->ui.tree_FaxList; }

    QTreeWidgetItem* Row(uint32_t listId) const { return window->FaxList()->FindRow(listId); }

    QStringList Cells(uint32_t listId) const
    {
        QStringList cells;
        if (QTreeWidgetItem* row = Row(listId))
            for (int column = 0; column < List()->columnCount(); ++column)
                cells << row->text(column);
        return cells;
    }

    QList<uint> ListIds() const
    {
        QList<uint> ids;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            ids << List()->topLevelItem(i)->data(0, Qt::UserRole).toUInt();
        return ids;
    }

    CObjFaxInfoDB* db = nullptr;
};

QString BoxName(CURRENT_SEL_GROUPS group)
{
    static const QMap<CURRENT_SEL_GROUPS, QString> names = {
        {GROUP_INBOX, "收件箱"},     {GROUP_DRAFTS, "草稿箱"},      {GROUP_OUTBOX, "待发件箱"},
        {GROUP_SENDING, "正在发送"}, {GROUP_SUCCEEDED, "发送成功"}, {GROUP_FAILED, "发送失败"},
        {GROUP_MASS, "群发"},        {GROUP_MARKETING, "营销"},     {GROUP_RECYCLE, "回收箱"}};
    return names.value(group);
}

QString TimeText(uint32_t time)
{
    return FaxTime::Text(time);
}
} // namespace

class TestControlBoxes : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { GetConfig()->SetInt(CONFIG_MARKETING_RIGHT, 1); }
    void boxCounts();
    void commandLineListsTheWindowsRows_data();
    void commandLineListsTheWindowsRows();
    void boxOfCaption_data();
    void boxOfCaption();
    void boxChosenIsReadOnce_data();
    void boxChosenIsReadOnce();
    void boxClicks_data();
    void boxClicks();
    void columnsPerBox();
    void headersFit();
    void cellsUseTheFreeRoom();
    void paging_data();
    void paging();
    void rowTexts_data();
    void rowTexts();
    void toolbarPerBox_data();
    void toolbarPerBox();
    void rowButtons();
    void rowMenus_data();
    void rowMenus();
    void failedNumbersInTheRows_data();
    void failedNumbersInTheRows();
    void numberPopup();
    void currentRowImage();
    void pageBoxFitsThePageCount();
    void movingThroughAHundredPages();
    void zoom();
    void sendingRowLeavesWhenEnded();
    void emptiedBoxClearsThePagePane();
    void tipAtTheList();
    void demoInboxThroughTheServer();
};

void TestControlBoxes::boxCounts()
{
    BoxesFixture f;
    f.FillEveryBox();
    auto captions = [&]
    {
        QStringList shown;
        for (auto group :
             {GROUP_INBOX, GROUP_DRAFTS, GROUP_OUTBOX, GROUP_SENT, GROUP_SENDING, GROUP_SUCCEEDED,
              GROUP_FAILED, GROUP_MASS, GROUP_MARKETING, GROUP_RECYCLE})
            shown << f.Box(group)->text(0);
        return shown;
    };
    QCOMPARE(captions(), QStringList({"收件箱 (3)", "草稿箱 (2)", "待发件箱 (1)", "已发送箱 (6)",
                                      "正在发送 (2)", "发送成功 (2)", "发送失败 (1)", "群发 (1)",
                                      "营销 (1)", "回收箱(3)"}));
    QVERIFY(!f.Box(GROUP_MARKETING)->isHidden());

    // Without the marketing right the box hides; its count is still taken.
    GetConfig()->SetInt(CONFIG_MARKETING_RIGHT, 0);
    f.AddMarket(33, true, 1);
    f.control->Boxes()->UpdateBoxCounts();
    QVERIFY(f.Box(GROUP_MARKETING)->isHidden());
    QCOMPARE(f.Box(GROUP_MARKETING)->text(0), QStringLiteral("营销 (1)"));
    QCOMPARE(f.control->Boxes()->BoxCounts()[10], 2);
    f.control->Boxes()->UpdateBoxCounts();
    QVERIFY(f.Box(GROUP_MARKETING)->isHidden());
    // With the right back, it shows again.
    GetConfig()->SetInt(CONFIG_MARKETING_RIGHT, 1);
    f.control->Boxes()->UpdateBoxCounts();
    QVERIFY(!f.Box(GROUP_MARKETING)->isHidden());
    QCOMPARE(f.Box(GROUP_MARKETING)->text(0), QStringLiteral("营销 (2)"));
}

void TestControlBoxes::commandLineListsTheWindowsRows_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QList<int>>("groups"); // the window's lists of its rows
    QTest::addColumn<int>("counted");       // the box whose caption counts them
    const QList<std::pair<const char*, CURRENT_SEL_GROUPS>> boxes = {
        {"inbox", GROUP_INBOX},     {"drafts", GROUP_DRAFTS},       {"outbox", GROUP_OUTBOX},
        {"sending", GROUP_SENDING}, {"succeeded", GROUP_SUCCEEDED}, {"failed", GROUP_FAILED},
        {"mass", GROUP_MASS},       {"营销", GROUP_MARKETING},      {"recycle", GROUP_RECYCLE}};
    for (const auto& [name, group] : boxes)
        QTest::newRow(name) << QString::fromUtf8(name) << QList<int>{group} << int(group);
    QTest::newRow("sent") << "sent"
                          << QList<int>{GROUP_SENDING, GROUP_SUCCEEDED, GROUP_FAILED, GROUP_MASS}
                          << int(GROUP_SENT);
}

// The command line's --list shows each box's rows as the window's list does,
// as many as the box's caption counts; a recycled marketing send included.
void TestControlBoxes::commandLineListsTheWindowsRows()
{
    QFETCH(QString, box);
    QFETCH(QList<int>, groups);
    QFETCH(int, counted);
    BoxesFixture f;
    f.FillEveryBox();
    f.AddMarket(33, true, 1, FAX_FLAG_RECYCLE);
    f.control->Boxes()->UpdateBoxCounts();

    QList<uint> shown;
    for (int group : groups)
    {
        f.Select(CURRENT_SEL_GROUPS(group));
        shown += f.ListIds();
    }
    FaxBoxListing::Boxes listed;
    QVERIFY(FaxBoxListing::FindBox(box.toStdString(), &listed));
    QList<uint> ids;
    for (const FaxBoxListing::Row& row : FaxBoxListing::List(*f.db, listed))
        ids << row.listId;
    // A group send that failed is in two of the sent box's lists, and
    // listed (and counted) once.
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, shown);
    const QString caption = f.Box(CURRENT_SEL_GROUPS(counted))->text(0);
    QVERIFY2(caption.endsWith(QStringLiteral("(%1)").arg(ids.size())), qPrintable(caption));
}

void TestControlBoxes::boxOfCaption_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("caption");
    QTest::newRow("sent box") << int(GROUP_SENT) << "已发送箱 (3)";
    QTest::newRow("group sends") << int(GROUP_MASS) << "群发 (0)";
    QTest::newRow("outbox") << int(GROUP_OUTBOX) << "待发件箱 (7)";
    QTest::newRow("recycle box") << int(GROUP_RECYCLE) << "回收箱(2)";
    QTest::newRow("the root") << int(GROUP_NONE) << "Marovia传真管理";
}

void TestControlBoxes::boxOfCaption()
{
    QFETCH(int, group);
    QFETCH(QString, caption);
    BoxesFixture f;
    QTreeWidgetItem* item = group == GROUP_NONE ? f.window->ui.tree_GroupBox->topLevelItem(0)
                                                : f.Box(CURRENT_SEL_GROUPS(group));
    item->setText(0, caption);
    f.window->ui.tree_GroupBox->setCurrentItem(item);
    QCOMPARE(int(f.control->Boxes()->GetCurSelGroup()), group);
    if (group == GROUP_NONE)
    {
        QCOMPARE(f.List()->columnCount(), 0);
        QCOMPARE(f.List()->topLevelItemCount(), 0);
    }
}

// A box made current, by the user in the tree or by the controller (after a
// send, a search hit): the tree shows it and its list is read once.
void TestControlBoxes::boxChosenIsReadOnce_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("inTree");
    QTest::newRow("paged, in the tree") << int(GROUP_INBOX) << true;
    QTest::newRow("paged, by the controller") << int(GROUP_INBOX) << false;
    QTest::newRow("whole box, in the tree") << int(GROUP_RECYCLE) << true;
    QTest::newRow("whole box, by the controller") << int(GROUP_RECYCLE) << false;
}

void TestControlBoxes::boxChosenIsReadOnce()
{
    QFETCH(int, group);
    QFETCH(bool, inTree);
    BoxesFixture f;
    f.FillEveryBox();
    f.control->Boxes()->UpdateBoxCounts();
    int reads = 0;
    int rows = 0;
    QObject::connect(f.control->Boxes(), &BoxControl::rowsLoaded, f.window.get(),
                     [&](const QList<FaxListRow>& loaded)
                     {
                         ++reads;
                         rows += loaded.size();
                     });
    const auto box = CURRENT_SEL_GROUPS(group);
    if (inTree)
        f.window->ui.tree_GroupBox->setCurrentItem(f.Box(box));
    else
        f.control->Boxes()->setGroupsCurrentItem(box);
    QCOMPARE(f.window->ui.tree_GroupBox->currentItem(), f.Box(box));
    QCOMPARE(f.control->Boxes()->GetCurSelGroup(), box);
    QCOMPARE(reads, 1);
    QVERIFY(rows > 0);
    QCOMPARE(f.List()->topLevelItemCount(), rows);
}

// Each box clicked with the mouse in the box tree: the list shows that box's
// faxes, as many as the box's caption counts, with the first row current,
// the 操作 button over it where the box has row commands, and the
// 清空回收箱 button in 回收箱 only. 已发送箱 only holds the five boxes
// below it: its list stays empty.
void TestControlBoxes::boxClicks_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("from");  // the box shown before the click
    QTest::addColumn<bool>("rows"); // as many as the caption counts; else none
    QTest::newRow("收件箱") << int(GROUP_INBOX) << int(GROUP_RECYCLE) << true;
    QTest::newRow("草稿箱") << int(GROUP_DRAFTS) << int(GROUP_INBOX) << true;
    QTest::newRow("待发件箱") << int(GROUP_OUTBOX) << int(GROUP_INBOX) << true;
    QTest::newRow("已发送箱") << int(GROUP_SENT) << int(GROUP_INBOX) << false;
    QTest::newRow("正在发送") << int(GROUP_SENDING) << int(GROUP_INBOX) << true;
    QTest::newRow("发送成功") << int(GROUP_SUCCEEDED) << int(GROUP_INBOX) << true;
    QTest::newRow("发送失败") << int(GROUP_FAILED) << int(GROUP_INBOX) << true;
    QTest::newRow("群发") << int(GROUP_MASS) << int(GROUP_INBOX) << true;
    QTest::newRow("营销") << int(GROUP_MARKETING) << int(GROUP_INBOX) << true;
    QTest::newRow("回收箱") << int(GROUP_RECYCLE) << int(GROUP_INBOX) << true;
    QTest::newRow("正在发送, from 发送成功") << int(GROUP_SENDING) << int(GROUP_SUCCEEDED) << true;
    QTest::newRow("发送成功, from 回收箱") << int(GROUP_SUCCEEDED) << int(GROUP_RECYCLE) << true;
    QTest::newRow("收件箱, from 已发送箱") << int(GROUP_INBOX) << int(GROUP_SENT) << true;
}

void TestControlBoxes::boxClicks()
{
    QFETCH(int, group);
    QFETCH(int, from);
    QFETCH(bool, rows);
    BoxesFixture f;
    f.FillEveryBox();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.Select(CURRENT_SEL_GROUPS(from));

    QTreeWidget* boxes = f.window->ui.tree_GroupBox;
    QTreeWidgetItem* box = f.Box(CURRENT_SEL_GROUPS(group));
    boxes->scrollToItem(box);
    QTest::mouseClick(boxes->viewport(), Qt::LeftButton, {}, boxes->visualItemRect(box).center());

    QCOMPARE(int(f.control->Boxes()->GetCurSelGroup()), group);
    const QRegularExpressionMatch caption =
        QRegularExpression(QStringLiteral("\\((\\d+)\\)$")).match(box->text(0));
    QVERIFY2(caption.hasMatch(), qPrintable(box->text(0)));
    QCOMPARE(f.List()->topLevelItemCount(), rows ? caption.captured(1).toInt() : 0);
    QCOMPARE(f.List()->currentItem(), f.List()->topLevelItem(0));

    QToolButton* operate = f.window->RowCommands()->OperateButton();
    const bool operateShown = operate != nullptr && operate->isVisibleTo(f.List());
    // Drafts give their rows no commands.
    QCOMPARE(operateShown, f.List()->currentItem() != nullptr && group != GROUP_DRAFTS);
    if (operateShown)
        QCOMPARE(operate->y(), f.List()->visualItemRect(f.List()->currentItem()).top());
    QStringList buttons;
    for (QPushButton* button : f.List()->findChildren<QPushButton*>())
        if (button->isVisibleTo(f.List()))
            buttons << button->text();
    QCOMPARE(buttons, group == GROUP_RECYCLE ? QStringList{"清空回收箱"} : QStringList());
}

void TestControlBoxes::columnsPerBox()
{
    BoxesFixture f;
    f.FillEveryBox();
    const auto headers = [&]
    {
        QStringList texts;
        for (int column = 0; column < f.List()->columnCount(); ++column)
            texts << f.List()->headerItem()->text(column);
        return texts;
    };
    const auto widths = [&]
    {
        QList<int> shown;
        for (int column = 0; column < f.List()->columnCount(); ++column)
            shown << f.List()->columnWidth(column);
        return shown;
    };
    const QStringList inbox = {"发件人", "接收时间", "大小(KB)", "页数"};
    f.Select(GROUP_INBOX);
    QCOMPARE(headers(), inbox);
    QCOMPARE(widths(), (QList<int>{120, 170, 100, 60}));
    // The same box shown again keeps the widths the user gave its columns.
    f.List()->setColumnWidth(0, 233);
    f.control->RefreshFaxList();
    QCOMPARE(headers(), inbox);
    QCOMPARE(widths(), (QList<int>{233, 170, 100, 60}));
    QCOMPARE(f.ListIds(), (QList<uint>{13, 12, 11}));
    // Another box has its own columns at its own widths, fewer or more.
    f.Select(GROUP_RECYCLE);
    QCOMPARE(headers(), QStringList({"主题", "收发号码", "时间", "定时发送"}));
    QCOMPARE(widths(), (QList<int>{220, 120, 150, 150}));
    f.Select(GROUP_FAILED);
    QCOMPARE(headers(), QStringList({"主题", "收件人", "上传时间", "定时发送", "失败原因",
                                     "大小(KB)", "页数"}));
    QCOMPARE(widths(), (QList<int>{120, 120, 150, 80, 170, 80, 60}));
    f.Select(GROUP_INBOX);
    QCOMPARE(headers(), inbox);
    QCOMPARE(widths(), (QList<int>{120, 170, 100, 60}));
}

// Every box's column headers are shown whole at the widths the box gives.
void TestControlBoxes::headersFit()
{
    BoxesFixture f;
    f.window->show();
    QStringList cut;
    for (auto group : kBoxPaths.keys())
    {
        f.Select(group);
        QHeaderView* header = f.List()->header();
        const int margins =
            2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < f.List()->columnCount(); ++column)
        {
            // The text and the margins beside it; a sort arrow may cover the end.
            const QString text = f.List()->headerItem()->text(column);
            const int needs = header->fontMetrics().horizontalAdvance(text) + margins;
            if (needs > f.List()->columnWidth(column))
                cut << QStringLiteral("%1: %2 needs %3, has %4")
                           .arg(BoxName(group), text)
                           .arg(needs)
                           .arg(f.List()->columnWidth(column));
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
}

// In a window wider than a box's columns, no cell is cut while the last
// column, stretched to the right edge, holds room it does not need.
void TestControlBoxes::cellsUseTheFreeRoom()
{
    BoxesFixture f;
    f.FillEveryBox();
    // A caller as some fax machines give it: longer than the column.
    f.AddRecv(15, "+86 (010) 8899-0003 ext 8001", kNow + 6);
    f.window->resize(1600, 800);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window->windowHandle()));
    // What a column's texts need, the last one measured unstretched.
    const auto needs = [&f](int column)
    {
        QHeaderView* header = f.List()->header();
        header->setStretchLastSection(false);
        const int has = f.List()->columnWidth(column);
        f.List()->resizeColumnToContents(column);
        const int needed = f.List()->columnWidth(column);
        f.List()->setColumnWidth(column, has);
        header->setStretchLastSection(true);
        return needed;
    };
    QStringList cut;
    for (auto group : kBoxPaths.keys())
    {
        f.Select(group);
        QTreeWidget* list = f.List();
        const int last = list->columnCount() - 1;
        if (last < 1 || needs(last) >= list->columnWidth(last))
            continue; // no spare room
        for (int column = 0; column < last; ++column)
            if (needs(column) > list->columnWidth(column))
                cut << QStringLiteral("%1: %2 needs %3, has %4")
                           .arg(BoxName(group), list->headerItem()->text(column))
                           .arg(needs(column))
                           .arg(list->columnWidth(column));
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
}

void TestControlBoxes::paging_data()
{
    QTest::addColumn<int>("faxes");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastPageRows");
    QTest::newRow("none") << 0 << 1 << 0;
    QTest::newRow("50") << 50 << 1 << 50;
    QTest::newRow("51") << 51 << 2 << 1;
}

void TestControlBoxes::paging()
{
    QFETCH(int, faxes);
    QFETCH(int, pages);
    QFETCH(int, lastPageRows);
    BoxesFixture f;
    f.db->BeginTransaction();
    for (int i = 1; i <= faxes; ++i)
        f.AddRecv(uint32_t(i), "0755", kNow + uint32_t(i));
    f.db->CommitTransaction();
    f.control->Boxes()->UpdateBoxCounts();
    f.Select(GROUP_INBOX);

    PageWidget* pager = f.window->ListPager();
    QCOMPARE(pager->pageCount(), pages);
    QCOMPARE(f.List()->columnCount(), 4);
    QCOMPARE(f.List()->headerItem()->text(1), QStringLiteral("接收时间"));
    const int firstPageRows = qMin(faxes, BoxControl::LIST_PAGE_SIZE);
    QCOMPARE(f.List()->topLevelItemCount(), firstPageRows);
    if (faxes > 0) // newest first, and the newest is the current row
    {
        QCOMPARE(f.ListIds().first(), uint(faxes));
        QCOMPARE(f.control->GetCurFaxId(), uint(faxes));
    }

    pager->goToPage(pages, true);
    QCOMPARE(f.List()->topLevelItemCount(), lastPageRows);
    if (pages == 2)
    {
        QCOMPARE(f.ListIds(), QList<uint>{1});
        QCOMPARE(f.control->GetCurFaxId(), 1u);
        // Deleting the last page's fax leaves one page, not an empty second.
        f.List()->topLevelItem(0)->setSelected(true);
        f.control->Ctl_DelSelectFax();
        QCOMPARE(pager->pageCount(), 1);
    }
}

void TestControlBoxes::rowTexts_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QList<uint>>("rows");
    QTest::addColumn<uint>("listId");
    QTest::addColumn<QStringList>("cells");
    const QString sendTime = TimeText(kNow + 25);
    QTest::newRow("inbox: caller, time, KB, pages")
        << int(GROUP_INBOX) << QList<uint>{13, 12, 11} << 13u
        << QStringList{"01088990003", TimeText(kNow + 3), "40", "2"};
    QTest::newRow("drafts: first of several numbers starred")
        << int(GROUP_DRAFTS) << QList<uint>{kCreateSeq + 2, kCreateSeq + 1} << kCreateSeq + 1
        << QStringList{"draft", "075500000001*", TimeText(kNow + 1), "", "0", "0", "--"};
    QTest::newRow("sending: one number's state and retries")
        << int(GROUP_SENDING) << QList<uint>{kSendSeq + 25, kMarketSeq + 32} << kSendSeq + 25
        << QStringList{"在发", "02100000027", sendTime, "", "正在发送", "2", "3", "1"};
    QTest::newRow("sending: marketing totals and task state")
        << int(GROUP_SENDING) << QList<uint>{kSendSeq + 25, kMarketSeq + 32} << kMarketSeq + 32
        << QStringList{"promo", "营销传真", TimeText(kNow + 32), "", "10/4/2 (用户暂停)", "",
                       "0",     "0"};
    QTest::newRow("succeeded: one number each, never a group send")
        << int(GROUP_SUCCEEDED) << QList<uint>{kSendSeq + 22, kSendSeq + 21} << kSendSeq + 21
        << QStringList{"成功一", "02100000021", TimeText(kNow + 21), "", "3", "1"};
    // A group send whose numbers failed is not among them: it is in 群发.
    QTest::newRow("failed: the number's reason")
        << int(GROUP_FAILED) << QList<uint>{kSendSeq + 23} << kSendSeq + 23
        << QStringList{"失败", "02100000023", TimeText(kNow + 23), "", "线路忙", "3", "1"};
    // A number never sent when the fax ended counts as failed.
    QTest::newRow("group sends: the failed numbers instead of the totals")
        << int(GROUP_MASS) << QList<uint>{kSendSeq + 24} << kSendSeq + 24
        << QStringList{"群发", "02100000024*", TimeText(kNow + 24), "", "1/3 成功, 2 失败", "3",
                       "1"};
    QTest::newRow("marketing") << int(GROUP_MARKETING) << QList<uint>{kMarketSeq + 31}
                               << kMarketSeq + 31
                               << QStringList{"promo", "营销传真", TimeText(kNow + 31),
                                              "",      "10/4/2",   "0",
                                              "0"};
    QTest::newRow("recycle box: a received fax shows its caller")
        << int(GROUP_RECYCLE) << QList<uint>{kSendSeq + 26, 14, kCreateSeq + 4} << 14u
        << QStringList{"", "07552688", TimeText(kNow + 5), ""};
    QTest::newRow("sent box: no rows") << int(GROUP_SENT) << QList<uint>{} << 0u << QStringList{};
}

void TestControlBoxes::rowTexts()
{
    QFETCH(int, group);
    QFETCH(QList<uint>, rows);
    QFETCH(uint, listId);
    QFETCH(QStringList, cells);
    BoxesFixture f;
    f.FillEveryBox();
    f.Select(CURRENT_SEL_GROUPS(group));
    QCOMPARE(f.ListIds(), rows);
    if (listId != 0)
        QCOMPARE(f.Cells(listId), cells);
}

void TestControlBoxes::toolbarPerBox_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<QList<bool>>("enabled"); // positions 0 to 6
    const bool T = true;
    const bool F = false;
    QTest::newRow("inbox") << int(GROUP_INBOX) << F << QList<bool>{F, T, F, T, T, T, F};
    QTest::newRow("drafts") << int(GROUP_DRAFTS) << F << QList<bool>{F, F, F, T, T, T, F};
    QTest::newRow("outbox") << int(GROUP_OUTBOX) << F << QList<bool>{F, F, F, T, T, T, F};
    QTest::newRow("group sends") << int(GROUP_MASS) << F << QList<bool>{F, T, F, T, T, T, F};
    QTest::newRow("recycle box: unchanged")
        << int(GROUP_RECYCLE) << F << QList<bool>{F, F, F, F, F, F, F};
    QTest::newRow("a box without rows") << int(GROUP_SENT) << T << QList<bool>{T, F, T, F, F, F, T};
}

void TestControlBoxes::toolbarPerBox()
{
    QFETCH(int, group);
    QFETCH(bool, startEnabled);
    QFETCH(QList<bool>, enabled);
    BoxesFixture f;
    f.FillEveryBox();
    int all[] = {0, 1, 2, 3, 4, 5, 6};
    f.window->SetToolbarVisible(startEnabled, all, 7);
    f.Select(CURRENT_SEL_GROUPS(group));
    const QList<QAction*> entries = {
        f.window->ui.CtlTbarSendFax,   f.window->ui.CtlTbarChangSend,
        f.window->ui.CtlTbarCreateFax, f.window->PrintMenu()->menuAction(),
        f.window->ui.CtlTbarDelFax,    f.window->ui.CtlTbarLookOrStamp,
        f.window->ui.CtlTbarAddress};
    QList<bool> shown;
    for (QAction* entry : entries)
        shown << entry->isEnabled();
    QCOMPARE(shown, enabled);
}

void TestControlBoxes::rowButtons()
{
    BoxesFixture f;
    f.FillEveryBox();
    f.window->show();
    f.Select(GROUP_INBOX);
    QToolButton* button = f.window->RowCommands()->OperateButton();
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("操作"));
    // Its text and its menu's arrow whole.
    QVERIFY(button->width() >= button->sizeHint().width());
    auto onCurrentRow = [&]
    {
        const QRect row = f.List()->visualItemRect(f.List()->currentItem());
        return button->isVisible() && button->y() == row.top() && button->height() == row.height();
    };
    QVERIFY(onCurrentRow());
    QCOMPARE(button->menu()->actions(),
             QList<QAction*>({f.window->ui.CtlTbarChangSend, f.window->ui.action_TifSaveAs}));
    QVERIFY(f.window->RowCommands()->EmptyRecycleButton() == nullptr);

    // Moving to the next row, or sorting the rows, moves the button with it.
    f.List()->setCurrentItem(f.List()->topLevelItem(1));
    QVERIFY(onCurrentRow());
    f.List()->sortItems(1, Qt::AscendingOrder);
    QVERIFY(onCurrentRow());

    f.Select(GROUP_SENDING);
    QCOMPARE(f.window->RowCommands()->OperateButton()->menu()->actions(),
             QList<QAction*>({f.window->ui.action_PauseSend, f.window->ui.action_ContinueSend,
                              f.window->ui.action_StopSend, f.window->ui.CtlTbarChangSend,
                              f.window->ui.action_SendReport}));
    // A sent fax has its report among its commands.
    f.Select(GROUP_FAILED);
    QCOMPARE(f.window->RowCommands()->OperateButton()->menu()->actions(),
             QList<QAction*>({f.window->ui.CtlTbarChangSend, f.window->ui.action_SendReport}));

    f.Select(GROUP_OUTBOX); // a fax waiting is opened to be edited, or made an image
    QVERIFY(f.List()->currentItem() != nullptr);
    QVERIFY(button->isVisible());
    QCOMPARE(button->menu()->actions(),
             QList<QAction*>({f.window->ui.action_OpenFax, f.window->ui.action_downOrCreate}));
    // A draft has no commands of its own: a double click opens it.
    f.Select(GROUP_DRAFTS);
    QVERIFY(f.List()->currentItem() != nullptr);
    QVERIFY(f.window->RowCommands()->OperateButton() == nullptr ||
            !f.window->RowCommands()->OperateButton()->isVisible());
    QVERIFY(f.window->RowCommands()->RowMenuActions(f.control->GetCurFaxId()).isEmpty());

    f.Select(GROUP_RECYCLE);
    QPushButton* empty = f.window->RowCommands()->EmptyRecycleButton();
    QVERIFY(empty != nullptr && empty->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("清空回收箱"));
    QCOMPARE(f.window->RowCommands()->OperateButton()->menu()->actions(),
             QList<QAction*>({f.window->ui.action_Restore}));
    f.Select(GROUP_INBOX);
    QVERIFY(f.window->RowCommands()->EmptyRecycleButton() == nullptr);
}

// The right-click menu of a row offers what the 操作 button over it offers,
// in every box that gives its rows commands (drafts give none); an empty
// list offers nothing and shows no button.
void TestControlBoxes::rowMenus_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("empty");
    for (auto group : {GROUP_INBOX, GROUP_OUTBOX, GROUP_SENDING, GROUP_SUCCEEDED, GROUP_FAILED,
                       GROUP_MASS, GROUP_MARKETING, GROUP_RECYCLE})
    {
        const QString name = BoxName(group);
        QTest::newRow(qPrintable(name)) << int(group) << false;
        QTest::newRow(qPrintable(name + " empty")) << int(group) << true;
    }
}

void TestControlBoxes::rowMenus()
{
    QFETCH(int, group);
    QFETCH(bool, empty);
    BoxesFixture f;
    if (!empty)
        f.FillEveryBox();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.Select(GROUP_SENT);
    f.Select(CURRENT_SEL_GROUPS(group));
    QToolButton* button = f.window->RowCommands()->OperateButton();
    const uint current = f.control->GetCurFaxId();
    const QList<QAction*> menu = f.window->RowCommands()->RowMenuActions(current);
    if (empty)
    {
        QCOMPARE(f.List()->topLevelItemCount(), 0);
        QVERIFY(menu.isEmpty());
        QVERIFY(button == nullptr || !button->isVisible());
        return;
    }
    QVERIFY(current != 0);
    QVERIFY(!menu.isEmpty());
    QVERIFY(button != nullptr && button->isVisible());
    QCOMPARE(menu, button->menu()->actions());
    // A row no longer listed has no menu.
    QVERIFY(f.window->RowCommands()->RowMenuActions(current + 7777).isEmpty());
}

// A group send with numbers not sent says how many in red in 群发, and
// stays out of 发送失败 (which holds faxes to one number); one whose
// numbers were all sent keeps the totals.
void TestControlBoxes::failedNumbersInTheRows_data()
{
    QTest::addColumn<QList<int>>("states"); // of the numbers when the fax ended
    QTest::addColumn<int>("taskState");
    QTest::addColumn<QString>("text"); // in 群发's state column
    QTest::addColumn<bool>("failed");  // marked in red
    QTest::newRow("all sent") << QList<int>{2, 2, 2} << 1 << "3/3/3" << false;
    QTest::newRow("one of six failed")
        << QList<int>{2, 2, 3, 2, 2, 3} << 1 << "4/6 成功, 2 失败" << true;
    QTest::newRow("none sent") << QList<int>{3, 3} << 1 << "0/2 成功, 2 失败" << true;
    QTest::newRow("stopped with one waiting")
        << QList<int>{2, 0} << 5 << "1/2 成功, 1 失败 (用户停止)" << true;
}

void TestControlBoxes::failedNumbersInTheRows()
{
    QFETCH(QList<int>, states);
    QFETCH(int, taskState);
    QFETCH(QString, text);
    QFETCH(bool, failed);
    BoxesFixture f;
    FAX_INFO_SEND fax;
    fax.fax_seq_id = 40;
    fax.rep = 1;
    fax.fi_state_ind = uint8_t(taskState);
    fax.cov_status = 3;
    fax.time_up = kNow;
    for (int i = 0; i < states.size(); ++i)
        fax.numbers.push_back(Number(qPrintable(QStringLiteral("0210000004%1").arg(i)),
                                     uint8_t(states[i]), states[i] == 3 ? 4 : 0));
    CalcFaxSendState(fax);
    QVERIFY(fax.is_send_end);
    QVERIFY(f.db->InsertSendPool(fax));
    f.control->Boxes()->UpdateBoxCounts();
    const uint listId = kSendSeq + 40;

    f.Select(GROUP_MASS);
    QCOMPARE(f.Cells(listId).value(4), text);
    const QColor red(Qt::red);
    QCOMPARE(f.Row(listId)->foreground(4).color() == red, failed);

    f.Select(GROUP_FAILED);
    QCOMPARE(f.ListIds(), QList<uint>{});
    QCOMPARE(f.Box(GROUP_FAILED)->text(0), QStringLiteral("发送失败 (0)"));
    QCOMPARE(f.Box(GROUP_SENT)->text(0), QStringLiteral("已发送箱 (1)"));
}

void TestControlBoxes::numberPopup()
{
    BoxesFixture f;
    f.FillEveryBox();
    f.window->show();
    f.Select(GROUP_MASS);
    f.control->ShowNumberList(kSendSeq + 24, 1, QPoint(40, 50));
    QTextEdit* tip = f.window->SendTip();
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->pos(), QPoint(40, 50));
    const QStringList lines = tip->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0).trimmed(), QStringLiteral("号码列表3个 (群发)"));
    QCOMPARE(lines.value(1).trimmed(), QStringLiteral("[1]02100000024        等待发送"));
    QCOMPARE(lines.value(3).trimmed(), QStringLiteral("[3]02100000026        余额不足"));

    f.control->ShowNumberList(kSendSeq + 24, 0, QPoint(40, 50)); // not the number column
    QVERIFY(!tip->isVisible());
    f.Select(GROUP_SUCCEEDED); // one number: nothing to list
    f.control->ShowNumberList(kSendSeq + 21, 1, QPoint(40, 50));
    QVERIFY(!tip->isVisible());
}

void TestControlBoxes::currentRowImage()
{
    BoxesFixture f;
    f.FillEveryBox();
    // Two pages for the newest received fax; the others have no image yet.
    const QString image = GbkCodec::PathFromGbk(f.db->GetFaxFilePath(13, POOL_RECV));
    QVERIFY(TiffFixture::Write(image, {TiffFixture::Fax(204, 196), TiffFixture::Fax(204, 196)}));
    f.window->show();
    f.Select(GROUP_INBOX);

    Ui_QT_CdlgTessary& ui = f.window->ui;
    CdlgImgwidget* view = f.window->ImageView();
    QCOMPARE(ui.scrollArea->widget(), static_cast<QWidget*>(view));
    QVERIFY(view->IsLoaded());
    QCOMPARE(view->GetPath(), image);
    QCOMPARE(ui.edt_Page->text(), QStringLiteral("1/2"));
    QVERIFY(ui.btn_NextPage->isEnabled() && ui.btn_Rotate->isEnabled());
    QCOMPARE(view->minimumSize(), view->GetImageSize());

    ui.btn_NextPage->click();
    QCOMPARE(ui.edt_Page->text(), QStringLiteral("2/2"));
    ui.btn_NextPage->click(); // already the last page
    QCOMPARE(ui.edt_Page->text(), QStringLiteral("2/2"));
    const QSize upright = view->GetImageSize();
    ui.btn_Rotate->click();
    QCOMPARE(view->GetAngle(), 90);
    // On its side the page is fitted to the width anew: as wide as before.
    QCOMPARE(view->minimumSize(), view->GetImageSize());
    QCOMPARE(view->GetImageSize().width(), upright.width());
    QVERIFY(view->GetImageSize() != upright);
    ui.btn_RotateLeft->click();
    ui.btn_RotateLeft->click();
    QCOMPARE(view->GetAngle(), 270);
    ui.btn_BackPage->click();
    QCOMPARE(ui.edt_Page->text(), QStringLiteral("1/2"));

    // A row whose image is not on the machine empties the view, which says
    // how to fetch it.
    f.List()->setCurrentItem(f.Row(12));
    f.control->Ctl_itemChanged();
    QVERIFY(!view->IsLoaded());
    QCOMPARE(view->Hint(), QStringLiteral("双击下载并查看传真"));
    // Drawn where the user sees it: the view no longer holds the size of
    // the page shown before, whose middle lay out of sight.
    QTRY_VERIFY(view->visibleRegion().boundingRect().contains(view->rect().center()));
    QVERIFY(ui.edt_Page->text().isEmpty());
    QVERIFY(!ui.btn_NextPage->isEnabled() && !ui.btn_RotateLeft->isEnabled());
    // A draft has nothing to fetch.
    f.Select(GROUP_DRAFTS);
    QVERIFY(!view->IsLoaded());
    QVERIFY(view->Hint().isEmpty());
}

// The page box holds the widest text of the fax shown in the font in use:
// "100/100" whole, not "00/100".
void TestControlBoxes::pageBoxFitsThePageCount()
{
    BoxesFixture f;
    f.FillEveryBox();
    const QString image = GbkCodec::PathFromGbk(f.db->GetFaxFilePath(13, POOL_RECV));
    QVERIFY(TiffFixture::Write(image, QVector<TiffFixture::Page>(100, TiffFixture::Fax(204, 98))));
    f.window->show();
    f.Select(GROUP_INBOX);
    QLineEdit* box = f.window->ui.edt_Page;
    QCOMPARE(f.window->ImageView()->GetPageCount(), 100);
    f.window->ui.btn_LastPage->click();
    QCOMPARE(box->text(), QStringLiteral("100/100"));
    // The line edit keeps 2 pixels each side of its text.
    QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) + 4 <= box->contentsRect().width(),
             qPrintable(QString::number(box->contentsRect().width())));
}

namespace
{
// The demo's catalogue: a received fax of 100 pages, shown.
void ShowHundredPages(BoxesFixture& f)
{
    f.FillEveryBox();
    const QString image = GbkCodec::PathFromGbk(f.db->GetFaxFilePath(13, POOL_RECV));
    QVERIFY(TiffFixture::Write(image, QVector<TiffFixture::Page>(100, TiffFixture::Fax(204, 98))));
    f.window->resize(1000, 800);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.Select(GROUP_INBOX);
    QVERIFY(f.window->ImageView()->IsLoaded());
}

void Wheel(QWidget* viewport, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent wheel(QPointF(20, 20), QPointF(viewport->mapToGlobal(QPoint(20, 20))), QPoint(),
                      QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}
} // namespace

// Page 100 of 100 is one step away: the last-page button, a typed number,
// End; the keys and the wheel go on from page to page.
void TestControlBoxes::movingThroughAHundredPages()
{
    BoxesFixture f;
    ShowHundredPages(f);
    Ui_QT_CdlgTessary& ui = f.window->ui;
    QLineEdit* box = ui.edt_Page;
    ui.btn_LastPage->click();
    QCOMPARE(box->text(), QStringLiteral("100/100"));
    ui.btn_FirstPage->click();
    QCOMPARE(box->text(), QStringLiteral("1/100"));

    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("57"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("57/100"));
    box->setText(QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Return); // no page: the page shown stays
    QCOMPARE(box->text(), QStringLiteral("57/100"));

    const QList<std::pair<Qt::Key, QString>> keys = {{Qt::Key_End, "100/100"},
                                                     {Qt::Key_Home, "1/100"},
                                                     {Qt::Key_PageDown, "2/100"},
                                                     {Qt::Key_PageUp, "1/100"}};
    for (const auto& [key, shown] : keys)
    {
        QTest::keyClick(ui.scrollArea, key);
        QCOMPARE(box->text(), shown);
    }

    // The wheel at the bottom of page 1 goes on to the top of page 2, and
    // back at its top to the bottom of page 1; inside a page it scrolls.
    QScrollBar* bar = ui.scrollArea->verticalScrollBar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    Wheel(ui.scrollArea->viewport(), -120);
    QCOMPARE(box->text(), QStringLiteral("1/100"));
    bar->setValue(bar->maximum());
    Wheel(ui.scrollArea->viewport(), -120);
    QCOMPARE(box->text(), QStringLiteral("2/100"));
    QCOMPARE(bar->value(), bar->minimum());
    Wheel(ui.scrollArea->viewport(), 120);
    QCOMPARE(box->text(), QStringLiteral("1/100"));
    QCOMPARE(bar->value(), bar->maximum());
}

// A page starts fitted to the width: all of it across, no horizontal
// scroll bar. Whole page, 100 % and the steps in and out (buttons, keys,
// Ctrl+wheel) follow, and the zoom box says which is in force.
void TestControlBoxes::zoom()
{
    BoxesFixture f;
    ShowHundredPages(f);
    Ui_QT_CdlgTessary& ui = f.window->ui;
    CdlgImgwidget* view = f.window->ImageView();
    QScrollArea* area = ui.scrollArea;
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
    settle();
    QCOMPARE(ui.combo_Zoom->currentText(), QStringLiteral("适合宽度"));
    QVERIFY2(view->GetImageSize().width() <= area->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(view->GetImageSize().width())
                            .arg(area->viewport()->width())));
    QVERIFY(view->GetImageSize().width() > area->viewport()->width() * 8 / 10);
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);

    ui.combo_Zoom->setCurrentIndex(1);
    emit ui.combo_Zoom->activated(1);
    settle();
    QCOMPARE(ui.combo_Zoom->currentText(), QStringLiteral("整页"));
    QVERIFY(view->GetImageSize().height() <= area->viewport()->height());
    QCOMPARE(area->verticalScrollBar()->maximum(), 0);

    const int hundred = ui.combo_Zoom->findText(QStringLiteral("100%"));
    ui.combo_Zoom->setCurrentIndex(hundred);
    emit ui.combo_Zoom->activated(hundred);
    QCOMPARE(view->ZoomPercent(), 100);
    const QSize paper = view->GetImageSize();
    ui.btn_ZoomIn->click();
    QCOMPARE(view->ZoomPercent(), 125);
    QCOMPARE(ui.combo_Zoom->currentText(), QStringLiteral("125%"));
    QCOMPARE(view->GetImageSize().width(), int(paper.width() * 1.25));
    QTest::keyClick(area, Qt::Key_Minus);
    QCOMPARE(view->ZoomPercent(), 100);
    QTest::keyClick(area, Qt::Key_Plus);
    QCOMPARE(view->ZoomPercent(), 125);
    Wheel(area->viewport(), -120, Qt::ControlModifier);
    QCOMPARE(view->ZoomPercent(), 100);
    Wheel(area->viewport(), 120, Qt::ControlModifier);
    QCOMPARE(view->ZoomPercent(), 125);
    ui.btn_ZoomOut->click();
    ui.btn_ZoomOut->click();
    QCOMPARE(view->ZoomPercent(), 75);
    // The zoom stays with the pages turned.
    ui.btn_NextPage->click();
    QCOMPARE(view->ZoomPercent(), 75);
    QCOMPARE(ui.edt_Page->text(), QStringLiteral("2/100"));
}

void TestControlBoxes::sendingRowLeavesWhenEnded()
{
    BoxesFixture f;
    f.FillEveryBox();
    f.Select(GROUP_SENDING);
    QVERIFY(f.Row(kSendSeq + 25) != nullptr);

    // Converting again: the state cell waits for the conversion.
    QVERIFY(f.db->ExecSql("UPDATE tb_SendPool SET cov_status=1 WHERE fax_seq_id=25;"));
    f.control->UpdateSendingFaxRow(25, POOL_SEND);
    QCOMPARE(f.Row(kSendSeq + 25)->text(4), QStringLiteral("等待转换"));

    QVERIFY(f.db->ExecSql("UPDATE tb_SendPool SET is_send_end=1 WHERE fax_seq_id=25;"));
    f.control->UpdateSendingFaxRow(25, POOL_SEND);
    QVERIFY(f.Row(kSendSeq + 25) == nullptr);
    QCOMPARE(f.Box(GROUP_SENDING)->text(0), QStringLiteral("正在发送 (1)"));
    f.control->UpdateSendingFaxRow(999, POOL_SEND); // no longer stored: nothing
    QCOMPARE(f.List()->topLevelItemCount(), 1);
}

// The page pane shows the current row's fax; when the last row leaves the
// box, it shows nothing.
void TestControlBoxes::emptiedBoxClearsThePagePane()
{
    BoxesFixture f;
    f.FillEveryBox();
    for (const auto& [id, pool] : {std::pair<uint32_t, int>{25, POOL_SEND}, {32, POOL_MARKET}})
        QVERIFY(TiffFixture::Write(GbkCodec::PathFromGbk(f.db->GetFaxFilePath(id, pool)),
                                   {TiffFixture::Fax(204, 98)}));
    f.window->show();
    f.Select(GROUP_SENDING);
    CdlgImgwidget* view = f.window->ImageView();
    QVERIFY(view->IsLoaded());
    QVERIFY(f.db->ExecSql("UPDATE tb_SendPool SET is_send_end=1 WHERE fax_seq_id=25;"));
    QVERIFY(f.db->ExecSql("UPDATE tb_MarketPool SET is_send_end=1 WHERE fax_seq_id=32;"));
    f.control->UpdateSendingFaxRow(25, POOL_SEND);
    f.control->UpdateSendingFaxRow(32, POOL_MARKET);
    QCOMPARE(f.List()->topLevelItemCount(), 0);
    QVERIFY(!view->IsLoaded());
    QVERIFY(f.window->ui.edt_Page->text().isEmpty());
    QVERIFY(!f.window->ui.btn_NextPage->isEnabled());
    // Nor does the emptied list keep the 操作 button or a row menu: their
    // 暂停/继续/停止 would have no fax to act on.
    QVERIFY(f.window->RowCommands()->OperateButton() == nullptr ||
            !f.window->RowCommands()->OperateButton()->isVisible());
    QVERIFY(f.window->RowCommands()->RowMenuActions(kSendSeq + 25).isEmpty());
}

void TestControlBoxes::tipAtTheList()
{
    BoxesFixture f;
    f.window->show();
    QTreeWidget* list = f.List();
    // The controller asks; the window draws the tip inside its list.
    emit f.control->listTipAsked(QStringLiteral("图像已经存在"));
    CdlgTag* tag = CurrentTagWindow();
    QVERIFY(tag != nullptr);
    QCOMPARE(tag->parentWidget(), static_cast<QWidget*>(list));
    QCOMPARE(tag->Text(), QStringLiteral("图像已经存在"));
    QVERIFY(qAbs(tag->geometry().center().x() - list->rect().center().x()) <= 1);
    CdlgTag::ShowInfoTag(list, QStringLiteral("开始下载"), 0);
    QCOMPARE(CurrentTagWindow()->Text(), QStringLiteral("开始下载"));
    QVERIFY(CurrentTagWindow()->parentWidget() == nullptr);
}

void TestControlBoxes::demoInboxThroughTheServer()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTreeWidget* boxes = f.window->ui.tree_GroupBox;
    // The lists are fetched at login and counted when the last one is in.
    QTRY_COMPARE(boxes->topLevelItem(0)->child(0)->text(0), QStringLiteral("收件箱 (3)"));
    // Each list recounts the boxes when it is in; the sent list may come last.
    QTRY_COMPARE(boxes->topLevelItem(0)->child(3)->child(1)->text(0),
                 QStringLiteral("发送成功 (1)"));
    QTRY_COMPARE(boxes->topLevelItem(0)->child(3)->child(3)->text(0), QStringLiteral("群发 (1)"));

    boxes->setCurrentItem(boxes->topLevelItem(0)->child(0));
    QTreeWidget* list = f.window->ui.tree_FaxList;
    QCOMPARE(list->topLevelItemCount(), 3);
    QStringList callers;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        callers << list->topLevelItem(i)->text(0);
    QCOMPARE(callers, QStringList({"01088990003", "02161230002", "075526880001"}));

    // The fax-list timer fetches again; nothing new arrives.
    f.control->Receiving()->Time_FaxListUpdate();
    QVERIFY(f.hub->GetTaskPool()->GetTypeCount(TASK_GET_FAX_LIST) > 0);
    QTRY_COMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_GET_FAX_LIST), 0);
    QCOMPARE(boxes->topLevelItem(0)->child(0)->text(0), QStringLiteral("收件箱 (3)"));
    QVERIFY(f.messages.Texts().isEmpty());
}

QTEST_MAIN(TestControlBoxes)
#include "TestControlBoxes.moc"
