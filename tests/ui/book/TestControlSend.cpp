// The controller's saving of composed faxes into the outbox and the drafts,
// their images, opening stored faxes again, and its handling of the upload
// progress; with the real store and a fake converter.

#include "ComposeFixture.h"
#include "SendControl.h"

#include "CObjRecvSeq.h"
#include "CdlgTessary.h"
#include "CobjtGetBalance.h"
#include "CobjtSendFax.h"
#include "FakeFaxImage.h"
#include "FaxNumberList.h"
#include "FaxPageLimit.h"
#include "XEvents.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace
{
QStringList Numbers(int count)
{
    return SplitFaxNumbers(ComposeFixture::Recipients(count));
}

QByteArray ImageOf(ComposeFixture& f, uint32_t id, int pool = POOL_CREATE)
{
    QFile file(GbkCodec::PathFromGbk(f.db->GetFaxFilePath(id, pool)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int CreatedImages(ComposeFixture& f)
{
    const QString folder = GbkCodec::PathFromGbk(f.db->GetUserDir()) + QStringLiteral("CreateFile");
    return QDir(folder).entryList(QDir::Files).size();
}

QString BoxCaption(ComposeFixture& f)
{
    QTreeWidgetItem* current = f.client.window->ui.tree_GroupBox->currentItem();
    return current != nullptr ? current->text(0) : QString();
}
} // namespace

class TestControlSend : public QObject
{
    Q_OBJECT

private slots:
    void seventyNumbersMakeThreeRowsOfOneImage();
    void marketingTargetsMakeOneRowEach();
    void unchangedDraftIsRewrittenWithoutConversion();
    void forwardedReceivedFaxCopiesItsImage();
    void serverConversionStoresNoImage();
    void draftWithoutAttachmentsIsToldNoOldFailure();
    void forwardSentFax_data();
    void forwardSentFax();
    void oldTimedSendOfACopy_data();
    void oldTimedSendOfACopy();
    void failedStoreLeavesNothing();
    void failedConversionStoresNothing();
    void pageLimitIsCheckedBeforeStoring_data();
    void pageLimitIsCheckedBeforeStoring();
    void convertedOutboxFaxIsFetchedWhenOpened();
    void uploadProgress();
    void conversionBeforeUploadInTheStatusBar_data();
    void conversionBeforeUploadInTheStatusBar();
    void lastUploadEndingSyncs_data();
    void lastUploadEndingSyncs();
    void conversionUploadKeepsTheOutboxRow();
    void queuedUploadCarriesItsKind_data();
    void queuedUploadCarriesItsKind();
    void askedUploadsAreQueuedAgainOnce();
    void undecidedUploadIsTheUsersCall_data();
    void undecidedUploadIsTheUsersCall();
    void undecidedModemUploadWaitsUnasked();
};

// 70 numbers: three rows of 32, 32 and 6, one conversion, the image copied
// to the two further rows.
void TestControlSend::seventyNumbersMakeThreeRowsOfOneImage()
{
    ComposeFixture f;
    STU_dlgCreateData d;
    d.lstNumber = Numbers(70);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    d.strSubject = QStringLiteral("报价单");
    const QList<uint> ids = f.Save(d, LOCAL_BOX_WAIT_SEND);
    QCOMPARE(ids, (QList<uint>{1, 2, 3}));
    QCOMPARE(f.converter.calls, 1);
    const std::vector<FAX_INFO_CREATE> rows = f.Stored();
    const size_t counts[] = {32, 32, 6};
    const std::string stamp = f.client.hub->GetAttachmentsStamp(rows[0].attachments);
    for (size_t i = 0; i < 3; ++i)
    {
        QCOMPARE(rows[i].called_nums.size(), counts[i]);
        QCOMPARE(ImageOf(f, rows[i].fax_seq_id), f.converter.image);
        QCOMPARE(int(rows[i].fax_pages), 2);
        QCOMPARE(rows[i].fax_size, uint32_t(f.converter.image.size()));
        QCOMPARE(int(rows[i].server_cov_state), 2);
        QCOMPARE(rows[i].AccessoryMd5, stamp);
        QCOMPARE(int(rows[i].Flags), int(LOCAL_BOX_WAIT_SEND));
        QCOMPARE(GbkCodec::ToUnicode(rows[i].fax_subject), QStringLiteral("报价单"));
    }
    QCOMPARE(QString::fromStdString(rows[2].called_nums.back()), Numbers(70).last());
}

void TestControlSend::marketingTargetsMakeOneRowEach()
{
    ComposeFixture f;
    STU_dlgCreateData d;
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    d.nMoneyTotal = 5000;
    for (const char* city : {"深圳", "广州", "东莞"})
    {
        BASE_MARKET_ target;
        target.strCountry = QStringLiteral("中国");
        target.strProvince = QStringLiteral("广东");
        target.strCity = QString::fromUtf8(city);
        target.nNumCount = 100 + int(d.arrMarkObj.size());
        d.arrMarkObj.append(target);
    }
    QCOMPARE(f.Save(d, LOCAL_BOX_WAIT_SEND).size(), 3);
    const std::vector<FAX_INFO_CREATE> rows = f.Stored();
    QCOMPARE(rows.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i)
    {
        QVERIFY(rows[i].called_nums.empty());
        QCOMPARE(GbkCodec::ToUnicode(rows[i].city_info), d.arrMarkObj[int(i)].strCity);
        QCOMPARE(GbkCodec::ToUnicode(rows[i].province_info), QStringLiteral("广东"));
        QCOMPARE(rows[i].total_num, uint32_t(100 + i));
        QCOMPARE(rows[i].if_money_total, 5000);
    }
    QCOMPARE(f.converter.calls, 1);
}

// A draft saved again with the same attachments keeps its id and image and
// converts nothing.
void TestControlSend::unchangedDraftIsRewrittenWithoutConversion()
{
    ComposeFixture f;
    STU_dlgCreateData d;
    d.lstNumber = Numbers(2);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    const QList<uint> first = f.Save(d, LOCAL_BOX_DRAFT);
    QCOMPARE(first.size(), 1);
    const FAX_INFO_CREATE draft = f.Stored().front();

    STU_dlgCreateData again = d;
    again.nPoolType = POOL_CREATE;
    again.uLocalSeq = draft.fax_seq_id;
    again.strAccessoryMd5 = QString::fromStdString(draft.AccessoryMd5);
    again.strSubject = QStringLiteral("second");
    QCOMPARE(f.Save(again, LOCAL_BOX_WAIT_SEND), first);
    QCOMPARE(f.converter.calls, 1);
    const std::vector<FAX_INFO_CREATE> rows = f.Stored();
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows.front().fax_subject, std::string("second"));
    QCOMPARE(int(rows.front().Flags), int(LOCAL_BOX_WAIT_SEND));
    QCOMPARE(ImageOf(f, draft.fax_seq_id), f.converter.image);
}

// Forwarding a received fax as it is: its image is copied, not converted.
void TestControlSend::forwardedReceivedFaxCopiesItsImage()
{
    ComposeFixture f;
    FAX_INFO_RECV received;
    received.fax_seq_id = 9;
    QVERIFY(f.db->InsertRecvPool(received));
    const QByteArray image = FakeFaxImage::Make(3, 7);
    const QString path = GbkCodec::PathFromGbk(f.db->GetFaxFilePath(9, POOL_RECV));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();

    STU_dlgCreateData d;
    d.nPoolType = POOL_RECV;
    d.uLocalSeq = 9;
    d.lstAccessory = QStringList{path};
    d.lstNumber = Numbers(1);
    QCOMPARE(f.Save(d, LOCAL_BOX_WAIT_SEND).size(), 1);
    QCOMPARE(f.converter.calls, 0);
    const FAX_INFO_CREATE row = f.Stored().front();
    QCOMPARE(ImageOf(f, row.fax_seq_id), image);
    QCOMPARE(int(row.fax_pages), 3);
}

void TestControlSend::serverConversionStoresNoImage()
{
    ComposeFixture f;
    GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, 1);
    STU_dlgCreateData d;
    d.lstNumber = Numbers(1);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.doc"))};
    QCOMPARE(f.Save(d, LOCAL_BOX_WAIT_SEND).size(), 1);
    QCOMPARE(f.converter.calls, 0);
    QCOMPARE(int(f.Stored().front().server_cov_state), -1);
    QCOMPARE(CreatedImages(f), 0);
}

// A draft without attachments makes no image; a conversion that failed
// before it is not reported again.
void TestControlSend::draftWithoutAttachmentsIsToldNoOldFailure()
{
    ComposeFixture f;
    f.converter.result = 9;
    f.converter.error = GbkCodec::FromUnicode(QStringLiteral("转换失败[9]"));
    STU_dlgCreateData failing;
    failing.lstNumber = Numbers(1);
    failing.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    QVERIFY(f.Save(failing, LOCAL_BOX_WAIT_SEND).isEmpty());
    STU_dlgCreateData d;
    d.lstNumber = Numbers(1);
    QString reason;
    QCOMPARE(f.Save(d, LOCAL_BOX_DRAFT, &reason).size(), 1);
    QVERIFY(reason.isEmpty());
    QVERIFY(f.client.messages.Texts().isEmpty());
    QCOMPARE(f.converter.calls, 1);
    QCOMPARE(int(f.Stored().front().fax_pages), 0);
}

// Forwarding a sent fax opens a compose window with its subject and its
// image as the attachment; a fax whose image is not here is fetched first.
void TestControlSend::forwardSentFax_data()
{
    QTest::addColumn<bool>("imageHere");
    QTest::newRow("image here") << true;
    QTest::newRow("image missing") << false;
}

void TestControlSend::forwardSentFax()
{
    QFETCH(bool, imageHere);
    ComposeFixture f;
    FAX_INFO_SEND sent;
    sent.fax_seq_id = 3001;
    sent.fax_subject = GbkCodec::FromUnicode(QStringLiteral("报价单"));
    QVERIFY(f.db->InsertSendPool(sent));
    const QString image = GbkCodec::PathFromGbk(f.db->GetFaxFilePath(3001, POOL_SEND));
    if (imageHere)
    {
        QVERIFY(QDir().mkpath(QFileInfo(image).absolutePath()));
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(FakeFaxImage::Make(1, 1)) > 0);
    }
    f.client.control->Sending()->ForwardFax(CObjFaxInfoDB::ToPoolSeq(3001, POOL_SEND));
    CdlgCreateFax* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* compose = qobject_cast<CdlgCreateFax*>(widget))
            window = compose;
    QCOMPARE(f.client.hub->GetTaskPool()->GetTypeCount(TASK_DOWNLOAD_FAX), imageHere ? 0 : 1);
    QCOMPARE(window != nullptr, imageHere);
    if (!imageHere)
        return;
    QCOMPARE(window->ui.edt_Theme->text(), QStringLiteral("报价单"));
    QCOMPARE(window->ui.lst_FileSum->count(), 1);
    QCOMPARE(window->ui.lst_FileSum->item(0)->text(), image);
    QVERIFY(window->ui.edt_AddressSum->toPlainText().isEmpty());
}

// A copy of a sent fax goes at once unless the user changed its old
// timed-send time; an edited draft keeps what was chosen.
void TestControlSend::oldTimedSendOfACopy_data()
{
    QTest::addColumn<int>("pool");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("stored");
    const int old = 1900000000;
    QTest::newRow("sent fax, time unchanged") << int(POOL_SEND) << old << 0;
    QTest::newRow("sent fax, time changed") << int(POOL_SEND) << old + 60 << old + 60;
    QTest::newRow("draft, time unchanged") << int(POOL_CREATE) << old << old;
}

void TestControlSend::oldTimedSendOfACopy()
{
    QFETCH(int, pool);
    QFETCH(int, chosen);
    QFETCH(int, stored);
    ComposeFixture f;
    STU_dlgCreateData d;
    d.nPoolType = pool;
    d.uLocalSeq = 5;
    d.nOldTimeFix = 1900000000;
    d.nTimeFix = chosen;
    d.lstNumber = Numbers(1);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    if (pool == POOL_CREATE)
    {
        FAX_INFO_CREATE draft;
        draft.fax_seq_id = 5;
        QVERIFY(f.db->InsertCreatePool(draft));
    }
    QCOMPARE(f.Save(d, LOCAL_BOX_WAIT_SEND).size(), 1);
    QCOMPARE(int(f.Stored().front().time_fix), stored);
}

// A row the store refuses undoes the whole save: no row, no image of a new
// row, no ids; the user is told by the window, which keeps the fax.
void TestControlSend::failedStoreLeavesNothing()
{
    ComposeFixture f;
    QVERIFY(f.db->ExecSql("CREATE TRIGGER refuse BEFORE INSERT ON tb_CreatePool "
                          "WHEN NEW.fax_seq_id = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    STU_dlgCreateData d;
    d.lstNumber = Numbers(40);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    QVERIFY(f.Save(d, LOCAL_BOX_WAIT_SEND).isEmpty());
    QVERIFY(f.Stored().empty());
    QCOMPARE(CreatedImages(f), 0);

    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(ComposeFixture::Recipients(40));
    GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, 50);
    ComposeFixture::Attach(window, d.lstAccessory);
    window->ui.CtlTbarSendFax->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.client.messages.Texts(), QStringList{QStringLiteral("传真保存失败,请重试.")});
    QVERIFY(window->isVisible());
    QCOMPARE(f.QueuedUploads(), 0);
    QVERIFY(f.db->ExecSql("DROP TRIGGER refuse;"));
    window->ui.CtlTbarSendFax->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.Stored().size(), size_t(2));
    QCOMPARE(f.QueuedUploads(), 2);
}

// A failed conversion stores nothing, not even a draft: no row without
// pages, no image. The reason goes to the caller (the window shows it).
void TestControlSend::failedConversionStoresNothing()
{
    ComposeFixture f;
    f.converter.result = 9;
    f.converter.error = GbkCodec::FromUnicode(QStringLiteral("转换失败[9]"));
    STU_dlgCreateData d;
    d.lstNumber = Numbers(40);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    for (CLIB_LOCAL_BOX_TYPE box : {LOCAL_BOX_WAIT_SEND, LOCAL_BOX_DRAFT})
    {
        QString reason;
        QVERIFY(f.Save(d, box, &reason).isEmpty());
        QCOMPARE(reason, QStringLiteral("转换失败[9]"));
        QVERIFY(f.client.messages.Texts().isEmpty());
        QVERIFY(f.Stored().empty());
        QCOMPARE(CreatedImages(f), 0);
    }
}

// The service sends at most kMaxPages pages, the cover counted: a longer
// fax is refused with the limit and its pages before anything is stored,
// unless it is a draft (it may still be shortened).
void TestControlSend::pageLimitIsCheckedBeforeStoring_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("refusal");
    const int limit = FaxPageLimit::kMaxPages;
    QTest::newRow("at the limit") << limit << false << int(LOCAL_BOX_WAIT_SEND) << QString();
    QTest::newRow("one over")
        << limit + 1 << false << int(LOCAL_BOX_WAIT_SEND)
        << QStringLiteral("此传真超过了%1页,不能发送:此传真共%2页.").arg(limit).arg(limit + 1);
    QTest::newRow("over with the cover")
        << limit << true << int(LOCAL_BOX_WAIT_SEND)
        << QStringLiteral("此传真超过了%1页,不能发送:此传真共%2页(含封面).")
               .arg(limit)
               .arg(limit + 1);
    QTest::newRow("a draft may be longer")
        << limit + 1 << false << int(LOCAL_BOX_DRAFT) << QString();
}

void TestControlSend::pageLimitIsCheckedBeforeStoring()
{
    QFETCH(int, pages);
    QFETCH(bool, cover);
    QFETCH(int, box);
    QFETCH(QString, refusal);
    ComposeFixture f;
    f.converter.image = FakeFaxImage::Make(pages, 1);
    STU_dlgCreateData d;
    d.lstNumber = Numbers(2);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    if (cover)
        d.strCoverName = QStringLiteral("标准");
    QString reason;
    const QList<uint> ids = f.Save(d, CLIB_LOCAL_BOX_TYPE(box), &reason);
    QCOMPARE(reason, refusal);
    QCOMPARE(ids.isEmpty(), !refusal.isEmpty());
    QCOMPARE(f.Stored().size(), size_t(refusal.isEmpty() ? 1 : 0));
    QCOMPARE(CreatedImages(f), refusal.isEmpty() ? 1 : 0);
}

// An outbox fax the server has converted, opened while its image is not
// here yet: the image is fetched by its conversion number.
void TestControlSend::convertedOutboxFaxIsFetchedWhenOpened()
{
    ComposeFixture f;
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = 4;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.server_cov_seq = 7001;
    fax.server_cov_state = 2;
    fax.called_nums = {"0755123456"};
    QVERIFY(f.db->InsertCreatePool(fax));
    f.client.control->Sending()->OpenStoredFax(CObjFaxInfoDB::ToPoolSeq(4, POOL_CREATE));
    QCOMPARE(f.client.hub->GetTaskPool()->GetTypeCount(TASK_DOWNLOAD_FAX), 1);
    int composeWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<CdlgCreateFax*>(widget) != nullptr)
            ++composeWindows;
    QCOMPARE(composeWindows, 1);
}

// Progress goes to the status text, and so does the end of an upload.
void TestControlSend::uploadProgress()
{
    ComposeFixture f;
    CdlgTessary* main = f.client.window.get();
    XPutFaxContentEvent progress(1, POOL_SEND, 0, 2048, 1024);
    f.client.hub->Notify(&progress);
    QCOMPARE(main->StatusLabel()->text(),
             QStringLiteral("任务[上传传真]  进度:已经上传 1.00KB/2.00KB"));
    XPutFaxContentEvent first(1, POOL_SEND, XPutFaxContentEvent::kFinished, 2048, 0);
    f.client.hub->Notify(&first);
    QCOMPARE(main->StatusLabel()->text(), QStringLiteral("任务[上传传真]  进度:已完成"));
}

// An upload converting changed attachments first tells the file and page
// in the status text, as the compose window's bar does.
void TestControlSend::conversionBeforeUploadInTheStatusBar_data()
{
    QTest::addColumn<int>("pagesDone");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("text");
    QTest::newRow("page of known pages")
        << 2 << 3 << 300 << QStringLiteral("任务[上传传真]  正在转换 报价.pdf (2/3), 第 3/300 页");
    QTest::newRow("page, pages unknown")
        << 2 << 3 << 0 << QStringLiteral("任务[上传传真]  正在转换 报价.pdf (2/3), 第 3 页");
    QTest::newRow("pages done only")
        << 5 << 0 << 0 << QStringLiteral("任务[上传传真]  正在转换 报价.pdf (2/3), 已转换 5 页");
}

void TestControlSend::conversionBeforeUploadInTheStatusBar()
{
    QFETCH(int, pagesDone);
    QFETCH(int, page);
    QFETCH(int, pages);
    QFETCH(QString, text);
    ComposeFixture f;
    XConvertProgressEvent progress(1, 2, 3, GbkCodec::FromUnicode(QStringLiteral("报价.pdf")),
                                   pagesDone, page, pages);
    f.client.hub->Notify(&progress);
    QCOMPARE(f.client.window->StatusLabel()->text(), text);
}

// The sent box is synced once the last queued upload has ended, however it
// ended (finished, or refused by the service, or ended with every upload);
// an upload still queued holds the sync back. Only a finished upload
// selects the sending box.
void TestControlSend::lastUploadEndingSyncs_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("endAllTogether");
    QTest::newRow("finished") << int(XPutFaxContentEvent::kFinished) << false;
    QTest::newRow("refused") << int(XPutFaxContentEvent::kRefused) << false;
    QTest::newRow("every upload ended") << int(XPutFaxContentEvent::kRefused) << true;
}

void TestControlSend::lastUploadEndingSyncs()
{
    QFETCH(int, state);
    QFETCH(bool, endAllTogether);
    ComposeFixture f;
    CdlgTessary* main = f.client.window.get();
    main->ui.tree_GroupBox->setCurrentItem(main->ui.tree_GroupBox->topLevelItem(0));
    CobjTaskPool* pool = f.client.hub->GetTaskPool();
    for (uint id : {1u, 2u})
    {
        auto* upload = new CobjtSendFax();
        upload->SetFaxSource(id, POOL_CREATE, 0, false, false);
        QVERIFY(f.client.hub->AddTask(upload));
    }
    XPutFaxContentEvent ended(1, POOL_SEND, char(state), 2048, 0);
    f.client.hub->Notify(&ended);
    if (endAllTogether)
    {
        pool->EndTasksByType(TASK_SEND_FAX);
    }
    else
    {
        // One of two ends: the other still holds the sync back.
        XTaskEndEvent one(TASK_SEND_FAX);
        pool->ClearTasks();
        auto* other = new CobjtSendFax();
        other->SetFaxSource(2, POOL_CREATE, 0, false, false);
        QVERIFY(f.client.hub->AddTask(other));
        f.client.hub->Notify(&one);
        // The end is looked at from the event loop: once a call queued
        // behind it has run, so has that look.
        bool looked = false;
        QTimer::singleShot(0, f.client.control, [&looked] { looked = true; });
        QVERIFY(QTest::qWaitFor([&looked] { return looked; }, 5000));
        QCOMPARE(pool->GetTypeCount(TASK_GET_FAX_LIST), 0);
        pool->ClearTasks();
        f.client.hub->Notify(&one);
    }
    QTRY_VERIFY_WITH_TIMEOUT(pool->GetTypeCount(TASK_GET_FAX_LIST) > 0, 10000);
    QCOMPARE(BoxCaption(f).contains(QStringLiteral("正在发送")),
             state == XPutFaxContentEvent::kFinished);
}

// The attachments of an outbox fax went up for conversion: its row shows
// the new state in place, and the row the user selected stays selected.
void TestControlSend::conversionUploadKeepsTheOutboxRow()
{
    ComposeFixture f;
    for (uint32_t id : {1u, 2u, 3u})
    {
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = id;
        fax.Flags = LOCAL_BOX_WAIT_SEND;
        fax.called_nums = {"0755123456"};
        fax.server_cov_state = -1;
        fax.time_up = 1700000000 + id;
        QVERIFY(f.db->InsertCreatePool(fax));
    }
    f.client.control->Boxes()->UpdateBoxCounts();
    QTreeWidget* boxes = f.client.window->ui.tree_GroupBox;
    for (QTreeWidgetItemIterator it(boxes); *it != nullptr; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("待发件箱")))
            boxes->setCurrentItem(*it);
    QCOMPARE(f.client.control->Boxes()->GetCurSelGroup(), GROUP_OUTBOX);
    QTreeWidgetItem* chosen =
        f.client.window->FaxList()->FindRow(CObjFaxInfoDB::ToPoolSeq(2, POOL_CREATE));
    QVERIFY(chosen != nullptr);
    QTreeWidget* list = f.client.window->ui.tree_FaxList;
    list->setCurrentItem(chosen);
    QVERIFY(list->topLevelItem(0) != chosen);

    FAX_INFO_CREATE uploaded;
    QVERIFY(f.db->SelectCreatePool(2, &uploaded));
    uploaded.server_cov_state = 0;
    QVERIFY(f.db->UpdateCreatePool(2, uploaded));
    XPutFaxContentEvent done(2, POOL_COV, 2, 2048, 0);
    f.client.hub->Notify(&done);
    QCOMPARE(list->currentItem(), chosen);
    QVERIFY(chosen->isSelected());
    QCOMPARE(chosen->text(6), FaxSendStates::ConversionStateText(0));
}

// Every upload is queued in one place: the task names the fax and where it
// lies, and an upload of attachments for conversion stamps its row, only
// once it is queued (a refused one is asked again later).
void TestControlSend::queuedUploadCarriesItsKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("boxKind");
    QTest::addColumn<bool>("queueFull");
    const int fax = int(SendControl::Upload::Fax);
    const int attachments = int(SendControl::Upload::Attachments);
    const int modemFax = int(SendControl::Upload::ModemFax);
    QTest::newRow("created fax") << fax << int(POOL_CREATE) << false;
    QTest::newRow("attachments") << attachments << int(POOL_CREATE) << false;
    QTest::newRow("modem fax") << modemFax << int(POOL_RECV) << false;
    QTest::newRow("created fax, queue full") << fax << int(POOL_CREATE) << true;
    QTest::newRow("attachments, queue full") << attachments << int(POOL_CREATE) << true;
}

void TestControlSend::queuedUploadCarriesItsKind()
{
    QFETCH(int, kind);
    QFETCH(int, boxKind);
    QFETCH(bool, queueFull);
    ComposeFixture f;
    FAX_INFO_CREATE row;
    row.fax_seq_id = 6;
    row.Flags = LOCAL_BOX_WAIT_SEND;
    row.called_nums = {"0755123456"};
    row.attachments = {GbkCodec::PathToGbk(f.File(QStringLiteral("a.pdf")))};
    QVERIFY(f.db->InsertCreatePool(row));
    while (queueFull && f.client.hub->AddTask(new CobjtGetBalance()))
        ;

    const bool queued = f.client.control->Sending()->QueueUpload(6, SendControl::Upload(kind));
    QCOMPARE(queued, !queueFull);
    QCOMPARE(f.QueuedUploads(), queueFull ? 0 : 1);
    FAX_INFO_CREATE stored;
    QVERIFY(f.db->SelectCreatePool(6, &stored));
    const bool stamped = !stored.AccessoryMd5.empty();
    QCOMPARE(stamped, kind == int(SendControl::Upload::Attachments) && !queueFull);
    // Only a queued fax upload marks the fax as asked to be sent.
    const bool marked = f.db->OutboxIdsAskedToSend() == std::vector<uint32_t>{6};
    QCOMPARE(marked, kind == int(SendControl::Upload::Fax) && !queueFull);
    if (queueFull)
        return;
    bool named = false;
    f.client.hub->GetTaskPool()->AnyTask(
        [&named, boxKind](const CInterfaceTask& task)
        {
            const auto* upload = dynamic_cast<const CobjtSendFax*>(&task);
            named = named || (upload != nullptr && upload->GetFaxId() == 6 &&
                              upload->GetBoxKind() == boxKind);
            return named;
        });
    QVERIFY(named);
}

// A fax asked to be sent that the last run did not see uploaded is queued
// again once a run; one kept in the outbox to send later, or set aside in
// the drafts, is not.
void TestControlSend::askedUploadsAreQueuedAgainOnce()
{
    ComposeFixture f;
    const struct
    {
        uint32_t id;
        CLIB_LOCAL_BOX_TYPE box;
        bool asked;
    } rows[] = {{1, LOCAL_BOX_WAIT_SEND, true},
                {2, LOCAL_BOX_WAIT_SEND, false},
                {3, LOCAL_BOX_DRAFT, true}};
    for (const auto& row : rows)
    {
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = row.id;
        fax.Flags = uint16_t(row.box);
        fax.called_nums = {"0755123456"};
        QVERIFY(f.db->InsertCreatePool(fax));
        QVERIFY(f.db->SetSendAsked(row.id, row.asked));
    }

    SendControl* sending = f.client.control->Sending();
    sending->ResumeAskedUploads();
    QCOMPARE(f.QueuedUploads(), 1);
    bool first = false;
    f.client.hub->GetTaskPool()->AnyTask(
        [&first](const CInterfaceTask& task)
        {
            const auto* upload = dynamic_cast<const CobjtSendFax*>(&task);
            first = upload != nullptr && upload->GetFaxId() == 1;
            return first;
        });
    QVERIFY(first);
    sending->ResumeAskedUploads(); // a later login of the same run
    QCOMPARE(f.QueuedUploads(), 1);
}

// Whether the server kept an outbox fax's cut upload cannot be told: a user
// who looks at the client is asked, and the fax goes again only at their
// word (the upload then looks for nothing); a client in the tray or
// minimised asks nothing and keeps the fax for the next login to look for.
void TestControlSend::undecidedUploadIsTheUsersCall_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("sentAgain");
    QTest::addColumn<bool>("leftForTheNextLogin");
    QTest::newRow("user sends it again") << "shown" << int(QMessageBox::Ok) << true << true << true;
    QTest::newRow("user keeps it") << "shown" << int(QMessageBox::Cancel) << true << false << false;
    QTest::newRow("client minimised") << "minimised" << 0 << false << false << true;
    QTest::newRow("client in the tray") << "hidden" << 0 << false << false << true;
}

void TestControlSend::undecidedUploadIsTheUsersCall()
{
    QFETCH(QString, window);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, sentAgain);
    QFETCH(bool, leftForTheNextLogin);
    ComposeFixture f;
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = 4;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.fax_subject = GbkCodec::FromUnicode(QStringLiteral("报价单"));
    fax.called_nums = {"0755123456"};
    QVERIFY(f.db->InsertCreatePool(fax));
    QVERIFY(f.db->SetSendAsked(4, true) && f.db->SetUploadBegan(POOL_CREATE, 4, 1700000000));
    CdlgTessary* main = f.client.window.get();
    if (window == "shown")
        main->show();
    else if (window == "minimised")
        main->showMinimized();
    if (asked)
        f.client.messages.SetNextAnswer(QMessageBox::StandardButton(answer));

    XPutFaxContentEvent undecided(4, POOL_SEND, XPutFaxContentEvent::kUndecided, 0, 0);
    undecided.m_strReason = GbkCodec::FromUnicode(QStringLiteral("服务器没有回答"));
    f.client.hub->Notify(&undecided);
    QVERIFY(main->StatusLabel()->text().contains(QStringLiteral("「报价单」上次上传时中断")));
    QCoreApplication::processEvents(); // the question waits for the event's end
    if (asked)
    {
        QTRY_COMPARE(f.client.messages.Texts().size(), 1);
        QVERIFY(f.client.messages.Texts().front().contains(QStringLiteral("服务器没有回答")));
        QVERIFY(f.client.messages.Texts().front().contains(QStringLiteral("可能收到两份")));
        QCOMPARE(f.client.messages.ButtonTexts().front(),
                 (QStringList{QStringLiteral("重新发送"), QStringLiteral("暂不发送")}));
    }
    else
    {
        QVERIFY(f.client.messages.Texts().isEmpty());
        QVERIFY(main->StatusLabel()->text().contains(QStringLiteral("下次登录时再查找")));
    }
    QCOMPARE(f.QueuedUploads(), sentAgain ? 1 : 0);
    QCOMPARE(f.db->OutboxIdsAskedToSend(),
             leftForTheNextLogin ? std::vector<uint32_t>{4} : std::vector<uint32_t>{});
    QCOMPARE(f.db->UploadBeganOf(POOL_CREATE, 4) == 0, sentAgain);
}

// Whether the server kept the cut upload of a modem fax cannot be told: a
// second copy would only stand twice in the account's received box, so
// nobody is asked, nothing goes now, and the status line says why; the
// receive pool's next try looks again.
void TestControlSend::undecidedModemUploadWaitsUnasked()
{
    ComposeFixture f;
    CdlgTessary* main = f.client.window.get();
    main->show();
    XPutFaxContentEvent undecided(int(CObjRecvSeq::kFirst), POOL_RECV,
                                  XPutFaxContentEvent::kUndecided, 0, 0);
    undecided.m_strReason = GbkCodec::FromUnicode(QStringLiteral("服务器没有回答"));
    f.client.hub->Notify(&undecided);
    QCoreApplication::processEvents();

    const QString status = main->StatusLabel()->text();
    QVERIFY2(status.contains(QStringLiteral("收到的传真上次上传时中断")), qPrintable(status));
    QVERIFY(status.contains(QStringLiteral("服务器没有回答")));
    QVERIFY(f.client.messages.Texts().isEmpty());
    QCOMPARE(f.QueuedUploads(), 0);
}

QTEST_MAIN(TestControlSend)
#include "TestControlSend.moc"
