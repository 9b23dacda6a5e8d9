/*
 * Table-driven checks of fax rules that need no window. They cover the texts and tokens for state
 * codes, the box catalogue tree, page-limit refusals, time texts, how written fax numbers are
 * normalized, and the forms a dialled number may be stored in. Each _data function lists rows that
 * its matching slot fetches and passes to one static helper, comparing the result. The anonymous
 * Recipient struct gives RecipientSummary elements that carry a state code.
 */
#include "FaxBoxCatalogue.h"
#include "FaxPageLimit.h"
#include "FaxSendStates.h"
#include "FaxTime.h"
#include "GbkCodec.h"
#include "NormalizeFaxNumber.h"

#include <QtTest>

#include <vector>

namespace
{
// Holds only state_code, the one value each recipient row in recipientSummary sets.
struct Recipient
{
    uint8_t state_code;
};
} // namespace

class TestFaxRules : public QObject
{
    Q_OBJECT

private slots:
    void sendStateTexts_data();
    void sendStateTexts();
    void numberStateTokens_data();
    void numberStateTokens();
    void recipientSummary();
    void boxTree();
    void boxNames_data();
    void boxNames();
    void pageLimit_data();
    void pageLimit();
    void faxTime();
    void writtenNumbers_data();
    void writtenNumbers();
    void storedForms_data();
    void storedForms();
};

void TestFaxRules::sendStateTexts_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The positions 0 to 3 are the case labels in sendStateTexts, so a reorder here must be
    // mirrored in that switch.
    enum
    {
        Reason,
        Number,
        Task,
        Conversion
    };
    QTest::newRow("reason 0") << int(Reason) << 0 << "未知原因";
    QTest::newRow("reason 3") << int(Reason) << 3 << "被叫用户忙";
    QTest::newRow("reason 7") << int(Reason) << 7 << "T38协商失败";
    QTest::newRow("reason 10") << int(Reason) << 10 << "选不到路由";
    // Codes past the known reasons, as 11 and 255 show, fall back to one catch-all text; 100 is a
    // separate code with its own text.
    QTest::newRow("reason 11") << int(Reason) << 11 << "其它原因";
    QTest::newRow("reason 100, the local modem's") << int(Reason) << 100 << "Modem设备已断开";
    QTest::newRow("reason 255") << int(Reason) << 255 << "其它原因";
    QTest::newRow("number 0") << int(Number) << 0 << "等待发送";
    QTest::newRow("number 3") << int(Number) << 3 << "发送失败";
    QTest::newRow("number 4") << int(Number) << 4 << "等待查询";
    QTest::newRow("task 0") << int(Task) << 0 << "正常";
    QTest::newRow("task 6") << int(Task) << 6 << "用户暂停";
    QTest::newRow("task 8") << int(Task) << 8 << "正在结束";
    // A task code past the list gives "--".
    QTest::newRow("task 9") << int(Task) << 9 << "--";
    // For conversions, only -1 maps to "--"; other codes outside the table, such as 7 and -2, get
    // a different fallback text.
    QTest::newRow("conversion -1") << int(Conversion) << -1 << "--";
    QTest::newRow("conversion 0") << int(Conversion) << 0 << "未转换";
    QTest::newRow("conversion 3") << int(Conversion) << 3 << "不需转换";
    QTest::newRow("conversion 6") << int(Conversion) << 6 << "系统停止";
    QTest::newRow("conversion 7") << int(Conversion) << 7 << "异常状态";
    QTest::newRow("conversion -2") << int(Conversion) << -2 << "异常状态";
}

void TestFaxRules::sendStateTexts()
{
    QFETCH(int, table);
    QFETCH(int, code);
    QFETCH(QString, text);
    // The enum is local to the data function, so the table is matched here by its plain int value.
    switch (table)
    {
    case 0:
        QCOMPARE(FaxSendStates::FailReasonText(code), text);
        break;
    case 1:
        QCOMPARE(FaxSendStates::NumberStateText(code), text);
        break;
    case 2:
        QCOMPARE(FaxSendStates::TaskStateText(code), text);
        break;
    default:
        QCOMPARE(FaxSendStates::ConversionStateText(code), text);
    }
}

// The words scripts read from the command line, and which states end a send.
void TestFaxRules::numberStateTokens_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("ended");
    QTest::newRow("waiting") << int(FAX_NUMBER_WAITING) << "waiting" << false;
    QTest::newRow("sending") << int(FAX_NUMBER_SENDING) << "sending" << false;
    QTest::newRow("sent") << int(FAX_NUMBER_SENT) << "sent" << true;
    QTest::newRow("failed") << int(FAX_NUMBER_FAILED) << "failed" << true;
    // Code 4 has a display text (row "number 4") but no token, and it does not end a send.
    QTest::newRow("out of the list") << 4 << "unknown" << false;
}

void TestFaxRules::numberStateTokens()
{
    QFETCH(int, code);
    QFETCH(QString, token);
    QFETCH(bool, ended);
    QCOMPARE(QString::fromLatin1(FaxSendStates::NumberStateToken(code)), token);
    QCOMPARE(FaxSendStates::IsEnded(code), ended);
}

// "total/sent/succeeded": a number being sent counts as sent, a failed one
// as sent but not succeeded.
void TestFaxRules::recipientSummary()
{
    // Trace: 6 numbers in total; sent is 1 sending + 2 sent + 1 failed = 4; succeeded is the 2
    // sent, giving "6/4/2".
    const std::vector<Recipient> numbers = {{FAX_NUMBER_WAITING}, {FAX_NUMBER_SENDING},
                                            {FAX_NUMBER_SENT},    {FAX_NUMBER_FAILED},
                                            {FAX_NUMBER_SENT},    {FAX_NUMBER_WAITING}};
    QCOMPARE(FaxSendStates::RecipientSummary(numbers), QStringLiteral("6/4/2"));
    // An empty list still gives three zeros rather than an empty string.
    QCOMPARE(FaxSendStates::RecipientSummary(std::vector<Recipient>()), QStringLiteral("0/0/0"));
}

// The tree's order, each box after its parent; the sent box's count counts
// the boxes below it but the marketing sends.
void TestFaxRules::boxTree()
{
    QStringList tree;
    // Each line is parent name, slash, box name; top-level boxes have parent None, whose name is
    // empty, so their lines start with "/".
    for (const FaxBoxCatalogue::Entry& entry : FaxBoxCatalogue::Boxes())
        tree << FaxBoxCatalogue::Name(entry.parent) + QLatin1Char('/') +
                    QString::fromUtf8(entry.name);
    QCOMPARE(tree, QStringList({"/收件箱", "/草稿箱", "/待发件箱", "/已发送箱", "已发送箱/正在发送",
                                "已发送箱/发送成功", "已发送箱/发送失败", "已发送箱/群发",
                                "已发送箱/营销", "/回收箱"}));
    using C = FaxBoxCatalogue;
    // The sent box counts its four sub-boxes but not Marketing, even though Marketing is listed
    // under it.
    QCOMPARE(C::CountedBoxes(C::Sent),
             (std::vector<C::Box>{C::Sending, C::Succeeded, C::Failed, C::Mass}));
    // A box with nothing below it counts only itself.
    QCOMPARE(C::CountedBoxes(C::Marketing), std::vector<C::Box>{C::Marketing});
    QVERIFY(C::IsGroup(C::Sent));
    QVERIFY(!C::IsGroup(C::Recycle));
    QCOMPARE(C::Name(C::None), QString());
}

void TestFaxRules::boxNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("box"); // 0: none
    // FindByName takes a short English name, a Chinese name, or an alias of the sent box.
    QTest::newRow("short name") << "inbox" << int(FaxBoxCatalogue::Inbox);
    QTest::newRow("Chinese name") << "发送失败" << int(FaxBoxCatalogue::Failed);
    QTest::newRow("the sent box's other name") << "已发送" << int(FaxBoxCatalogue::Sent);
    // Only exact names match; a caption with its count appended finds nothing.
    QTest::newRow("a caption with its count") << "收件箱 (3)" << 0;
    QTest::newRow("no box") << "outgoing" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestFaxRules::boxNames()
{
    QFETCH(QString, name);
    QFETCH(int, box);
    const FaxBoxCatalogue::Entry* entry = FaxBoxCatalogue::FindByName(name.toStdString());
    // A null result is read as 0, the "none" value of the box column.
    QCOMPARE(entry != nullptr ? int(entry->box) : 0, box);
}

void TestFaxRules::pageLimit_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("english"); // what the command line adds
    // The English rows spell out 16 and 15, the numbers for a limit of 15.
    const int limit = FaxPageLimit::kMaxPages;
    const QString over = QStringLiteral("此传真超过了%1页").arg(limit);
    QTest::newRow("at the limit") << limit << false << QString() << QString();
    // The cover counts as a page, so limit - 1 pages plus a cover reaches the limit exactly and is
    // allowed.
    QTest::newRow("at the limit with the cover") << limit - 1 << true << QString() << QString();
    QTest::newRow("one over") << limit + 1 << false
                              << over + QStringLiteral(",不能发送:此传真共%1页.").arg(limit + 1)
                              << QStringLiteral(
                                     " The fax has 16 pages; the service sends at most 15.");
    // limit pages plus a cover make limit + 1, which is refused with the wording that says the
    // cover is included.
    QTest::newRow("one over by the cover")
        << limit << true << over + QStringLiteral(",不能发送:此传真共%1页(含封面).").arg(limit + 1)
        << QStringLiteral(" The fax has 16 pages (cover included); the service sends at most 15.");
}

void TestFaxRules::pageLimit()
{
    QFETCH(int, pages);
    QFETCH(bool, cover);
    QFETCH(QString, refusal);
    QFETCH(QString, english);
    QCOMPARE(FaxPageLimit::SendRefusal(pages, cover), refusal);
    // The bilingual text is the Chinese refusal with the English sentence appended; both are empty
    // when sending is allowed.
    QCOMPARE(FaxPageLimit::SendRefusalBilingual(pages, cover), refusal + english);
    const int total = pages + (cover ? 1 : 0);
    // Refusal takes the total page count and returns GBK bytes for only the part before the first
    // comma; for allowed rows both sides are empty.
    QCOMPARE(GbkCodec::ToUnicode(FaxPageLimit::Refusal(total)),
             refusal.section(QLatin1Char(','), 0, 0));
}

// To the second (to the minute on a cover page), and nothing for a time
// the fax does not have.
void TestFaxRules::faxTime()
{
    // Zero means the fax has no time, so both texts are empty.
    QCOMPARE(FaxTime::Text(0), QString());
    QCOMPARE(FaxTime::MinuteText(0), QString());
    const uint32_t when = 1767225907; // a time with seconds of its own
    const QString text = FaxTime::Text(when);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    // Parsing the text back in local time must give the same second, so Text uses local time to
    // the second.
    QCOMPARE(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch(),
             qint64(when));
    // The minute text is the first 16 characters, "yyyy-MM-dd HH:mm", with the seconds dropped.
    QCOMPARE(FaxTime::MinuteText(when), text.left(16));
}

void TestFaxRules::writtenNumbers_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("problem");
    const int none = int(FaxNumberProblem::None);
    // The written form goes through fromUtf8 so full-width and Chinese characters survive, while
    // the expected number is plain ASCII digits.
    auto row = [](const char* name, const char* written, const char* number, int problem)
    { QTest::newRow(name) << QString::fromUtf8(written) << QString(number) << problem; };
    row("digits alone", "01065521234", "01065521234", none);
    row("area code in brackets", "(010)6552-1234", "01065521234", none);
    row("dashes and spaces", "0755 - 1234 5678", "075512345678", none);
    row("dots", "010.6552.1234", "01065521234", none);
    // A 10-digit number led by an area code gets its trunk 0 back.
    row("trunk 0 missing", "1065521234", "01065521234", none);
    row("+86 with spaces", "+86 10 6552 1234", "01065521234", none);
    row("+86 with the trunk in brackets", "+86 (0)10 6552 1234", "01065521234", none);
    row("+86 written together", "+861065521234", "01065521234", none);
    row("(+86)", "(+86)10-65521234", "01065521234", none);
    row("0086", "0086-10-65521234", "01065521234", none);
    row("0086 written together", "00861065521234", "01065521234", none);
    // A leading + becomes 00 for countries other than China.
    row("other country", "+1 (212) 555-1234", "0012125551234", none);
    row("already international", "0044 20 7946 0958", "00442079460958", none);
    row("full-width digits and dash", "０１０－６５５２１２３４", "01065521234", none);
    row("full-width brackets and space", "（０１０）　６５５２１２３４", "01065521234", none);
    row("label before a colon", "传真：010-65521234", "01065521234", none);
    row("extension after 转", "010-65521234转8001", "01065521234", none);
    row("extension after ext.", "010 6552 1234 ext. 12", "01065521234", none);
    row("extension after x", "010-65521234 x8001", "01065521234", none);
    row("extension after a complete number", "010-65521234-8001", "01065521234", none);
    row("four groups, the last an extension", "0755-8888-8888-801", "075588888888", none);
    row("three groups of one number", "0755-1234-5678", "075512345678", none);
    // Spreadsheet forms are accepted only when every digit is present: ".0", a full exponent form,
    // and thousands separators.
    row("spreadsheet whole number", "1065521234.0", "01065521234", none);
    row("exponent form with every digit", "1.065521234E+09", "01065521234", none);
    row("thousands separators", "1,065,521,234", "01065521234", none);
    // 86 before an 11-digit mobile is a country code and is dropped, while 86 before 8 digits is
    // read as area code 086.
    row("86 before a number cell's digits", "8613800138000", "13800138000", none);
    row("86 starting a domestic number", "8612345678", "08612345678", none);
    row("a fraction", "65521234.5", "", int(FaxNumberProblem::NotANumber));
    // The exponent form has lost digits, so no number can be rebuilt.
    row("exponent form with digits cut", "1.06552E+10", "", int(FaxNumberProblem::DigitsLost));
    row("local number only", "65521234.0", "", int(FaxNumberProblem::NoAreaCode));
    row("too short", "12345", "", int(FaxNumberProblem::WrongLength));
    row("too long", "020123456789012345", "", int(FaxNumberProblem::WrongLength));
    row("letters", "010-6552ABCD", "", int(FaxNumberProblem::NotANumber));
    row("words", "暂无", "", int(FaxNumberProblem::NotANumber));
    row("two numbers", "010-65521234/010-65521235", "", int(FaxNumberProblem::SeveralNumbers));
    row("two numbers with labels", "电话:010-65521234，传真:010-65521235", "",
        int(FaxNumberProblem::SeveralNumbers));
    row("blank", "　 ", "", int(FaxNumberProblem::Empty));
    // Only an area-code number gets the trunk 0 it lacks; the other kinds
    // keep their digits.
    row("400 service number", "400-810-1234", "4008101234", none);
    row("800 service number", "800 810 1234", "8008101234", none);
    row("mobile", "13800138000", "13800138000", none);
    row("mobile grouped, after +86", "+86 138-0013-8000", "13800138000", none);
    row("three-digit area code without 0", "755-8888 6666", "075588886666", none);
    row("three-digit area code, 7 digits", "9031234567", "09031234567", none);
    row("Hong Kong with +", "+852 2345 6789", "0085223456789", none);
    row("Hong Kong with 00", "00852-2345 6789", "0085223456789", none);
    row("Zunyi after +86", "+86 852 2345 6789", "085223456789", none);
    row("Zunyi with its 0", "0852-2345 6789", "085223456789", none);
    // 852 may be a country code or an area code missing its 0, so it is refused rather than
    // guessed.
    row("Hong Kong or Zunyi", "852-2345 6789", "", int(FaxNumberProblem::CountryOrAreaCode));
    row("Taiwan or Nujiang", "886 2 2345 6789", "", int(FaxNumberProblem::CountryOrAreaCode));
    // An 11-digit number led by 1 must be a mobile, and this one is not.
    row("11 digits from 1, no mobile", "12345678901", "", int(FaxNumberProblem::NotMobile));
    row("North American number without +", "1 212 555 1234", "", int(FaxNumberProblem::NotMobile));
    row("extension after 分机", "021-6123 0002 分机 12", "02161230002", none);
    row("extension after #", "(021) 6123-0002 #12", "02161230002", none);
    row("+86 with a Shanghai number", "+86 21 6123 0002", "02161230002", none);
    row("0086 in brackets", "(0086) 21-6123-0002", "02161230002", none);
}

void TestFaxRules::writtenNumbers()
{
    QFETCH(QString, written);
    QFETCH(QString, number);
    QFETCH(int, problem);
    // out is preset so a refusal can prove that the output was left untouched.
    QString out = QStringLiteral("untouched");
    QCOMPARE(int(NormalizeFaxNumber(written, &out)), problem);
    QCOMPARE(out, problem == int(FaxNumberProblem::None) ? number : QStringLiteral("untouched"));
}

void TestFaxRules::storedForms_data()
{
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QStringList>("forms");
    // An area-code number is also stored as 86 with its trunk 0 dropped: 02161230002 gives
    // 862161230002.
    QTest::newRow("area code") << "02161230002" << QStringList{"02161230002", "862161230002"};
    QTest::newRow("mobile") << "13800138000" << QStringList{"13800138000", "8613800138000"};
    // Mobile and service numbers have no trunk 0, so 86 is simply put in front.
    QTest::newRow("service number") << "4008101234" << QStringList{"4008101234", "864008101234"};
    // An international number has one form, and an empty number has none.
    QTest::newRow("international") << "0085223456789" << QStringList{"0085223456789"};
    QTest::newRow("none") << "" << QStringList();
}

// A number within China may be stored as it is dialled or after +86/0086.
void TestFaxRules::storedForms()
{
    QFETCH(QString, dialled);
    QFETCH(QStringList, forms);
    QCOMPARE(FaxNumberStoredForms(dialled), forms);
}

QTEST_GUILESS_MAIN(TestFaxRules)
#include "TestFaxRules.moc"
