// Composing without a window, as the command line composes: the composer
// alone checks, stores and sends a fax, against the real controller and
// store with a fake converter, and tells what it refuses as texts with
// their kind.

#include "ComposeFixture.h"
#include "FaxComposer.h"

#include "CObjModemSend.h"
#include "FakeFaxImage.h"
#include "FaxNumberList.h"
#include "ModemControl.h"

#include <optional>

namespace
{
using Kind = ComposeMessage::Kind;
using Field = ComposeMessage::Field;

FaxComposer::StoreResult StoreAndWait(FaxComposer& composer, FaxComposer::StoreKind kind)
{
    std::optional<FaxComposer::StoreResult> ended;
    QObject receiver;
    QObject::connect(&composer, &FaxComposer::storeEnded, &receiver,
                     [&ended](const FaxComposer::StoreResult& result) { ended = result; });
    composer.Store(kind);
    if (!QTest::qWaitFor([&ended] { return ended.has_value(); }, 60000))
        qWarning("the store did not end");
    return ended.value_or(FaxComposer::StoreResult());
}

int ComposeWindows()
{
    int windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (QLatin1String(widget->metaObject()->className()) == QLatin1String("CdlgCreateFax"))
            ++windows;
    return windows;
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
    void refusalsTellTheirKind_data();
    void refusalsTellTheirKind();
    void repeatsShownFirstOnlyWhereSeen();
    void longFaxRefusedInBothLanguages();
    void modemLineNamesTheSentFaxes();
};

// The command line's way: the composer checks, converts and stores the fax
// and queues its upload; no compose window is made on the way.
void TestFaxComposer::storesAndSendsWithoutAWindow()
{
    ComposeFixture f;
    f.converter.delayMs = 200;
    FaxComposer composer(
        CommandLineRecord(ComposeFixture::Recipients(2), {f.File(QStringLiteral("a.pdf"))}));
    composer.SetControl(f.client.control);
    const ComposeStep checked =
        composer.Check(FaxComposer::StoreKind::Send, composer.Opening(), false);
    QVERIFY(checked.passed);
    QVERIFY(checked.messages.isEmpty());
    std::optional<FaxComposer::StoreResult> ended;
    QObject receiver;
    QObject::connect(&composer, &FaxComposer::storeEnded, &receiver,
                     [&ended](const FaxComposer::StoreResult& result) { ended = result; });
    composer.Store(FaxComposer::StoreKind::Send);
    QVERIFY(composer.IsStoring());
    QTRY_VERIFY_WITH_TIMEOUT(f.converter.converting, 30000);
    QCOMPARE(ComposeWindows(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), 60000);
    QVERIFY(!composer.IsStoring());
    QCOMPARE(ended->ids.size(), 1);
    const std::vector<FAX_INFO_CREATE> rows = f.Stored();
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(int(rows.front().Flags), int(LOCAL_BOX_WAIT_SEND));
    QCOMPARE(GbkCodec::ToUnicode(rows.front().fax_subject), QStringLiteral("报价"));
    QCOMPARE(ended->numbersOf.value(ended->ids.front()),
             SplitFaxNumbers(ComposeFixture::Recipients(2)));
    QCOMPARE(f.QueuedUploads(), 1);
    QVERIFY(ended->messages.isEmpty());
    QCOMPARE(ComposeWindows(), 0);
    QVERIFY(f.client.messages.Texts().isEmpty());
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
    ComposeFixture f;
    CObjConfig::Instance()->SetString(CONFIG_USB_COM, modem ? "ttyNONE" : "");
    GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, serverConverts ? 1 : 0);
    STU_dlgCreateData record;
    if (marketing)
        record.arrMarkObj = {BASE_MARKET_{QStringLiteral("中国"), {}, {}, {}, 120, 0, 0}};
    FaxComposer composer(record);
    composer.SetControl(f.client.control);
    ComposeInput input = composer.Opening();
    input.recipients = recipients;
    input.typedNumber = typed;
    input.modemLine = modem;
    if (attached == QLatin1String("gone.pdf"))
        input.attachments = QStringList{f.client.folder.FilePath(attached)};
    else if (!attached.isEmpty())
        input.attachments = QStringList{f.File(attached)};
    const ComposeStep checked = composer.Check(FaxComposer::StoreKind::Send, input, false);
    QVERIFY(!checked.passed);
    QCOMPARE(checked.messages.size(), 1);
    QCOMPARE(int(checked.messages.front().kind), kind);
    QCOMPARE(int(checked.messages.front().field), field);
    QCOMPARE(checked.messages.front().text, text);
    QCOMPARE(composer.IsStoring(), false);
    QVERIFY(f.Stored().empty());
    QVERIFY(f.client.messages.Texts().isEmpty());
}

// Repeats among the recipients are dropped: a window shows the tidied list
// first and stores nothing yet; the command line, where nobody looks, goes
// on and stores each number once.
void TestFaxComposer::repeatsShownFirstOnlyWhereSeen()
{
    ComposeFixture f;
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
    ComposeFixture f;
    f.converter.image = FakeFaxImage::Make(16, 1);
    FaxComposer composer(
        CommandLineRecord(QStringLiteral("<0755123456>;"), {f.File(QStringLiteral("long.pdf"))}));
    composer.SetControl(f.client.control);
    composer.SetRefusalsBilingual(true);
    QVERIFY(composer.Check(FaxComposer::StoreKind::Send, composer.Opening(), false).passed);
    const FaxComposer::StoreResult result = StoreAndWait(composer, FaxComposer::StoreKind::Send);
    QVERIFY(result.ids.isEmpty());
    QCOMPARE(result.messages.size(), 1);
    QCOMPARE(int(result.messages.front().kind), int(Kind::Box));
    QCOMPARE(result.messages.front().text,
             QStringLiteral("此传真超过了15页,不能发送:此传真共16页. The fax has 16 pages; the "
                            "service sends at most 15."));
    QVERIFY(f.client.messages.Texts().isEmpty());
    QVERIFY(f.Stored().empty());
    QCOMPARE(f.QueuedUploads(), 0);
}

// 发送 on the modem line: the rows become sent-box faxes of the modem,
// each named in the result beside the numbers it was stored with; nothing
// goes to the service.
void TestFaxComposer::modemLineNamesTheSentFaxes()
{
    ComposeFixture f;
    CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyNONE"); // no modem answers there
    QSignalSpy idle(f.client.control->Modem()->ModemSender(), &CObjModemSend::idle);
    FaxComposer composer(
        CommandLineRecord(QStringLiteral("<0755123456>;"), {f.File(QStringLiteral("a.pdf"))}));
    composer.SetControl(f.client.control);
    ComposeInput input = composer.Opening();
    input.modemLine = true;
    QVERIFY(composer.Check(FaxComposer::StoreKind::Send, input, false).passed);
    const FaxComposer::StoreResult result = StoreAndWait(composer, FaxComposer::StoreKind::Send);
    QCOMPARE(result.ids.size(), 1);
    const uint created = result.ids.front();
    QCOMPARE(result.numbersOf.value(created), QStringList{"0755123456"});
    QVERIFY(result.modemIds.contains(created));
    QVERIFY(CObjFaxInfoDB::IsLocalSend(result.modemIds.value(created)));
    QVERIFY(f.Stored().empty());
    QCOMPARE(f.QueuedUploads(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
}

QTEST_MAIN(TestFaxComposer)
#include "TestFaxComposer.moc"
