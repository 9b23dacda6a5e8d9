// Composing without a window, as the command line composes: the composer
// alone checks, stores and sends a fax, against the real controller (no
// main window) and store with a fake converter, and tells what it refuses
// as texts with their kind. No window library is linked here.

#include "FaxComposer.h"

#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjModemSend.h"
#include "ClientWiring.h"
#include "CobjTaskPool.h"
#include "FakeDocConverter.h"
#include "FakeFaxImage.h"
#include "FaxNumberList.h"
#include "GbkCodec.h"
#include "MessageBoxRecorder.h"
#include "MessageSink.h"
#include "ModemControl.h"
#include "TempProgramFolder.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace
{
using Kind = ComposeMessage::Kind;
using Field = ComposeMessage::Field;

// The controller with a logged-in user's stores open, no window and no
// server: the hub wired as the program wires it, boxes recorded, and a
// fake converter that writes a small fax image.
class Composing
{
public:
    Composing()
    {
        QDir::setCurrent(folder.Path());
        MessageSink::Instance().SetRecorder(&messages);
        WireClientBeforeHub();
        hub = GetObjMain();
        WireClientHub(hub);
        CObjCurrentUser* user = hub->GetCurrentUser();
        user->SetAccount("demo");
        user->CreateUserDirs();
        user->OnLogin(true);
        hub->OpenUserDB();
        db = hub->GetFaxInfoDB();
        control = std::make_unique<CObjControl>(*hub);
        // After the wiring, which puts the real converter in place.
        converter = std::make_unique<FakeDocConverter>();
        converter->image = FakeFaxImage::Make(2, 1);
    }

    ~Composing()
    {
        // The controller detaches from the hub's events, so it goes first.
        control.reset();
        CObjMain::Release();
        MessageSink::Instance().SetRecorder(nullptr);
    }

    // A file that starts as a document of its suffix does: a PDF, or a
    // Word document (.doc).
    QString File(const QString& name)
    {
        const QByteArray word =
            QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');
        folder.WriteFile(name,
                         name.endsWith(QLatin1String(".doc")) ? word : QByteArray("%PDF-1.4 test"));
        return folder.FilePath(name);
    }

    int StoredRows() { return db->QueryInt("SELECT COUNT(*) FROM tb_CreatePool;"); }
    int QueuedUploads() const { return hub->GetTaskPool()->GetTypeCount(TASK_SEND_FAX); }

    // The folder comes first: the hub takes its program folder on creation.
    TempProgramFolder folder;
    MessageBoxRecorder messages;
    CObjMain* hub = nullptr;
    CObjFaxInfoDB* db = nullptr;
    std::unique_ptr<CObjControl> control;
    std::unique_ptr<FakeDocConverter> converter;
};

// What a composer's store came to, once it has ended.
class StoreOutcome : public QObject
{
public:
    explicit StoreOutcome(FaxComposer& composer)
    {
        connect(&composer, &FaxComposer::storeEnded, this,
                [this](const FaxComposer::StoreResult& result) { ended = result; });
    }

    std::optional<FaxComposer::StoreResult> ended;
};

FaxComposer::StoreResult StoreAndWait(FaxComposer& composer, FaxComposer::StoreKind kind)
{
    const StoreOutcome outcome(composer);
    composer.Store(kind);
    if (!QTest::qWaitFor([&outcome] { return outcome.ended.has_value(); }, 60000))
        qWarning("the store did not end");
    return outcome.ended.value_or(FaxComposer::StoreResult());
}

// "<number>;" items of count distinct numbers.
QString Recipients(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<075588%1>;").arg(100000 + i);
    return text;
}

// A record as the command line makes one: numbers, a subject, documents.
STU_dlgCreateData CommandLineRecord(const QString& recipients, const QStringList& files)
{
    STU_dlgCreateData record;
    record.strCalled = recipients;
    record.strSubject = QStringLiteral("报价");
    record.lstAccessory = files;
    return record;
}
} // namespace

class TestFaxComposer : public QObject
{
    Q_OBJECT

private slots:
    void storesAndSendsWithoutAWindow();
    void serverConversionStoresAtOnce();
    void refusalsTellTheirKind_data();
    void refusalsTellTheirKind();
    void repeatsShownFirstOnlyWhereSeen();
    void longFaxRefusedInBothLanguages();
    void modemLineNamesTheSentFaxes();
};

// The command line's way: the composer checks the fax, converts it in a
// worker, stores it and queues its upload, with no window to be had.
void TestFaxComposer::storesAndSendsWithoutAWindow()
{
    Composing f;
    f.converter->delayMs = 200;
    FaxComposer composer(CommandLineRecord(Recipients(2), {f.File(QStringLiteral("a.pdf"))}));
    composer.SetControl(f.control.get());
    const ComposeStep checked =
        composer.Check(FaxComposer::StoreKind::Send, composer.Opening(), false);
    QVERIFY(checked.passed);
    QVERIFY(checked.messages.isEmpty());
    const StoreOutcome outcome(composer);
    const std::optional<FaxComposer::StoreResult>& ended = outcome.ended;
    composer.Store(FaxComposer::StoreKind::Send);
    QVERIFY(composer.IsStoring());
    QTRY_VERIFY_WITH_TIMEOUT(f.converter->converting, 30000);
    QVERIFY(f.converter->thread != QThread::currentThreadId());
    QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), 60000);
    QVERIFY(!composer.IsStoring());
    QCOMPARE(ended->ids.size(), 1);
    FAX_INFO_CREATE row;
    QVERIFY(f.db->SelectCreatePool(ended->ids.front(), &row));
    QCOMPARE(int(row.Flags), int(LOCAL_BOX_WAIT_SEND));
    QCOMPARE(GbkCodec::ToUnicode(row.fax_subject), QStringLiteral("报价"));
    QCOMPARE(int(row.fax_pages), 2);
    QCOMPARE(ended->numbersOf.value(ended->ids.front()), SplitFaxNumbers(Recipients(2)));
    QCOMPARE(f.QueuedUploads(), 1);
    QVERIFY(ended->messages.isEmpty());
    QVERIFY(f.messages.Texts().isEmpty());
}

// With conversion by the server nothing is converted here: the fax is
// stored within the store command, and the composer is storing no longer
// once it returns (the command line then reports it queued, not converting).
void TestFaxComposer::serverConversionStoresAtOnce()
{
    Composing f;
    GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, 1);
    FaxComposer composer(
        CommandLineRecord(QStringLiteral("<0755123456>;"), {f.File(QStringLiteral("a.doc"))}));
    composer.SetControl(f.control.get());
    QVERIFY(composer.Check(FaxComposer::StoreKind::Send, composer.Opening(), false).passed);
    const StoreOutcome outcome(composer);
    const std::optional<FaxComposer::StoreResult>& ended = outcome.ended;
    composer.Store(FaxComposer::StoreKind::Send);
    QVERIFY(ended.has_value());
    QVERIFY(!composer.IsStoring());
    QCOMPARE(ended->ids.size(), 1);
    FAX_INFO_CREATE row;
    QVERIFY(f.db->SelectCreatePool(ended->ids.front(), &row));
    QCOMPARE(int(row.server_cov_state), -1);
    QCOMPARE(f.converter->calls, 0);
    QCOMPARE(f.QueuedUploads(), 1);
}

// What is refused is told with its kind and the field it is about: the
// window shows a tip there or a box, the command line exits by it (a box
// is about the documents).
void TestFaxComposer::refusalsTellTheirKind_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("attached"); // a file name; "gone.pdf" is missing
    QTest::addColumn<bool>("marketing");
    QTest::addColumn<bool>("modem");
    QTest::addColumn<bool>("serverConverts");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    const QString one = QStringLiteral("<0755123456>;");
    QTest::newRow("a typed number of 9 digits")
        << one << "075512345"
        << "a.pdf" << false << false << false << int(Kind::Tip) << int(Field::Number)
        << QStringLiteral("正确格式为“区号+号码”：号码位数不对（应为10到16位）");
    QTest::newRow("a list of no numbers")
        << "<12345>;" << QString() << "a.pdf" << false << false << false << int(Kind::Tip)
        << int(Field::Recipients) << QStringLiteral("传真号码格式错误");
    QTest::newRow("no attachment")
        << one << QString() << QString() << false << false << false << int(Kind::Tip)
        << int(Field::Attachments) << QStringLiteral("还没有添加附件!");
    QTest::newRow("a missing attachment")
        << one << QString() << "gone.pdf" << false << false << false << int(Kind::Box)
        << int(Field::Window)
        << QStringLiteral("以下附件不能转换为传真,请移除或更换后再试:\n\n"
                          "文件“gone.pdf”找不到或无法读取。");
    QTest::newRow("a kind the server does not convert")
        << one << QString() << "a.pdf" << false << false << true << int(Kind::Information)
        << int(Field::Window)
        << QStringLiteral("附件类型不支持，用服务器转换支持的类型有:|doc|docx|tif|");
    QTest::newRow("marketing on the modem line")
        << QString() << QString() << "a.pdf" << true << true << false << int(Kind::Tip)
        << int(Field::Recipients) << QStringLiteral("营销传真不能通过本机调制解调器发送");
}

void TestFaxComposer::refusalsTellTheirKind()
{
    QFETCH(QString, recipients);
    QFETCH(QString, typed);
    QFETCH(QString, attached);
    QFETCH(bool, marketing);
    QFETCH(bool, modem);
    QFETCH(bool, serverConverts);
    QFETCH(int, kind);
    QFETCH(int, field);
    QFETCH(QString, text);
    Composing f;
    CObjConfig::Instance()->SetString(CONFIG_USB_COM, modem ? "ttyNONE" : "");
    GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, serverConverts ? 1 : 0);
    STU_dlgCreateData record;
    if (marketing)
        record.arrMarkObj = {BASE_MARKET_{QStringLiteral("中国"), {}, {}, {}, 120, 0, 0}};
    FaxComposer composer(record);
    composer.SetControl(f.control.get());
    ComposeInput input = composer.Opening();
    input.recipients = recipients;
    input.typedNumber = typed;
    input.modemLine = modem;
    if (attached == QLatin1String("gone.pdf"))
        input.attachments = QStringList{f.folder.FilePath(attached)};
    else if (!attached.isEmpty())
        input.attachments = QStringList{f.File(attached)};
    const ComposeStep checked = composer.Check(FaxComposer::StoreKind::Send, input, false);
    QVERIFY(!checked.passed);
    QCOMPARE(checked.messages.size(), 1);
    QCOMPARE(int(checked.messages.front().kind), kind);
    QCOMPARE(int(checked.messages.front().field), field);
    QCOMPARE(checked.messages.front().text, text);
    QCOMPARE(composer.IsStoring(), false);
    QCOMPARE(f.StoredRows(), 0);
    QVERIFY(f.messages.Texts().isEmpty());
}

// Repeats among the recipients are dropped: a window shows the tidied list
// first and stores nothing yet; the command line, where nobody looks, goes
// on and stores each number once.
void TestFaxComposer::repeatsShownFirstOnlyWhereSeen()
{
    Composing f;
    const QString repeated = QStringLiteral("<075512345678>;<0755-1234 5678>;<02161230002>;");
    for (const bool seen : {true, false})
    {
        FaxComposer composer(CommandLineRecord(repeated, {f.File(QStringLiteral("a.pdf"))}));
        const ComposeStep checked =
            composer.Check(FaxComposer::StoreKind::WaitSend, composer.Opening(), seen);
        QCOMPARE(checked.passed, !seen);
        QCOMPARE(checked.recipients, QStringLiteral("<075512345678>;<02161230002>;"));
        QCOMPARE(checked.messages.size(), 1);
        QCOMPARE(checked.messages.front().text,
                 QStringLiteral("每个号码只发一次，已去掉重复的号码：0755-1234 5678"));
        if (!seen)
            QCOMPARE(composer.Record().lstNumber, (QStringList{"075512345678", "02161230002"}));
    }
}

// A fax longer than the service sends, known only once converted: the
// command line's composer refuses it in Chinese and English, as the
// command line's other refusals are; nothing is stored, no box shown.
void TestFaxComposer::longFaxRefusedInBothLanguages()
{
    Composing f;
    f.converter->image = FakeFaxImage::Make(16, 1);
    FaxComposer composer(
        CommandLineRecord(QStringLiteral("<0755123456>;"), {f.File(QStringLiteral("long.pdf"))}));
    composer.SetControl(f.control.get());
    composer.SetRefusalsBilingual(true);
    QVERIFY(composer.Check(FaxComposer::StoreKind::Send, composer.Opening(), false).passed);
    const FaxComposer::StoreResult result = StoreAndWait(composer, FaxComposer::StoreKind::Send);
    QVERIFY(result.ids.isEmpty());
    QCOMPARE(result.messages.size(), 1);
    QCOMPARE(int(result.messages.front().kind), int(Kind::Box));
    QCOMPARE(result.messages.front().text,
             QStringLiteral("此传真超过了15页,不能发送:此传真共16页. The fax has 16 pages; the "
                            "service sends at most 15."));
    QVERIFY(f.messages.Texts().isEmpty());
    QCOMPARE(f.StoredRows(), 0);
    QCOMPARE(f.QueuedUploads(), 0);
}

// 发送 on the modem line: the rows become sent-box faxes of the modem,
// each named in the result beside the numbers it was stored with; nothing
// goes to the service.
void TestFaxComposer::modemLineNamesTheSentFaxes()
{
    Composing f;
    CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyNONE"); // no modem answers there
    QSignalSpy idle(f.control->Modem()->ModemSender(), &CObjModemSend::idle);
    FaxComposer composer(
        CommandLineRecord(QStringLiteral("<0755123456>;"), {f.File(QStringLiteral("a.pdf"))}));
    composer.SetControl(f.control.get());
    ComposeInput input = composer.Opening();
    input.modemLine = true;
    QVERIFY(composer.Check(FaxComposer::StoreKind::Send, input, false).passed);
    const FaxComposer::StoreResult result = StoreAndWait(composer, FaxComposer::StoreKind::Send);
    QCOMPARE(result.ids.size(), 1);
    const uint created = result.ids.front();
    QCOMPARE(result.numbersOf.value(created), QStringList{"0755123456"});
    QVERIFY(result.modemIds.contains(created));
    QVERIFY(CObjFaxInfoDB::IsLocalSend(result.modemIds.value(created)));
    QCOMPARE(f.StoredRows(), 0);
    QCOMPARE(f.QueuedUploads(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
}

QTEST_MAIN(TestFaxComposer)
#include "TestFaxComposer.moc"
