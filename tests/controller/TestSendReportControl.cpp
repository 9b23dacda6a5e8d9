// Send reports saved by themselves: once per fax, when its last number has
// ended, whether that is told by its states or by a fax list, and only as
// the settings ask; written on a worker thread, with the text read off the
// fax's pages as the store holds it.

#include "ClientFixture.h"

#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "SendReportSettings.h"
#include "SendReportControl.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

namespace
{
constexpr uint8_t kWaiting = 0;
constexpr uint8_t kSent = 2;
constexpr uint8_t kFailed = 3;

FAX_INFO_SEND SentFax(uint32_t id, const std::vector<uint8_t>& states, uint32_t ended)
{
    FAX_INFO_SEND fax;
    fax.fax_seq_id = id;
    fax.fax_pages = 1;
    fax.time_up = ended - 60;
    fax.time_end = ended;
    fax.is_send_end = std::all_of(states.begin(), states.end(),
                                  [](uint8_t s) { return s == kSent || s == kFailed; });
    for (size_t i = 0; i < states.size(); ++i)
    {
        FAX_INFO_NUMBER number;
        number.num = "07558800" + std::to_string(10 + i);
        number.state_code = states[i];
        fax.numbers.push_back(number);
    }
    return fax;
}
// The account "demo" logged in, its store open.
CObjFaxInfoDB* LogIn(ClientFixture& client)
{
    CObjCurrentUser* user = client.hub->GetCurrentUser();
    user->SetAccount("demo");
    user->CreateUserDirs();
    user->OnLogin(true);
    client.hub->OpenUserDB();
    return client.hub->GetFaxInfoDB();
}

// Reports saved into folder as mode says, as the options save them.
SendReportSettings SavedSettings(SendReportSettings::Mode mode, const QTemporaryDir& folder)
{
    SendReportSettings settings;
    settings.mode = mode;
    settings.folder = folder.path();
    settings.Save();
    return SendReportSettings::Load();
}
} // namespace

class TestSendReportControl : public QObject
{
    Q_OBJECT

private slots:
    void writtenOncePerFax_data();
    void writtenOncePerFax();
    void savedReportHasThePageText();
};

void TestSendReportControl::writtenOncePerFax_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("written"); // ids with a report
    QTest::newRow("every fax") << int(SendReportSettings::EveryFax) << QList<int>{1, 2};
    QTest::newRow("failed only") << int(SendReportSettings::FailedOnly) << QList<int>{2};
    QTest::newRow("never") << int(SendReportSettings::Never) << QList<int>{};
}

// Fax 1 sent to both numbers, fax 2 with a failed number, fax 3 still
// sending, fax 4 ended before saving was turned on. Each is told several
// times by its states and by two fax lists: each report is written once.
void TestSendReportControl::writtenOncePerFax()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, written);
    ClientFixture client(false);
    CObjFaxInfoDB* db = LogIn(client);
    QTemporaryDir folder;
    const SendReportSettings settings = SavedSettings(SendReportSettings::Mode(mode), folder);
    const uint32_t now = uint32_t(settings.since != 0 ? settings.since : 1700000000);
    QVERIFY(db->InsertSendPool(SentFax(1, {kSent, kSent}, now + 10)));
    QVERIFY(db->InsertSendPool(SentFax(2, {kSent, kFailed}, now + 20)));
    QVERIFY(db->InsertSendPool(SentFax(3, {kSent, kWaiting}, now + 30)));
    QVERIFY(db->InsertSendPool(SentFax(4, {kFailed}, now - 1000)));

    SendReportControl* reports = client.control->Reports();
    QSignalSpy saved(reports, &SendReportControl::saved);
    QSignalSpy idle(reports, &SendReportControl::idle);
    for (int round = 0; round < 2; ++round)
    {
        for (uint32_t id : {1u, 2u, 3u, 4u})
            reports->FaxChanged(id);
        reports->FaxListLanded();
    }
    if (mode != SendReportSettings::Never)
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
    QTest::qWait(100);
    QStringList expected;
    for (int id : written)
        expected << QStringLiteral("发送报告_%1.pdf").arg(id);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
    int told = 0;
    for (const QList<QVariant>& word : saved)
        told += word.at(0).toInt();
    QCOMPARE(told, written.size());
}

// The worker reads through a connection of its own: text written by the
// client's connection just before is on the report, a page not read says so.
void TestSendReportControl::savedReportHasThePageText()
{
    ClientFixture client(false);
    CObjFaxInfoDB* db = LogIn(client);
    QTemporaryDir folder;
    const SendReportSettings settings = SavedSettings(SendReportSettings::EveryFax, folder);
    FAX_INFO_SEND fax = SentFax(5, {kSent}, uint32_t(settings.since) + 10);
    fax.fax_pages = 2;
    QVERIFY(db->InsertSendPool(fax));
    QVERIFY(db->SearchIndex().SetPageText(POOL_SEND, 5, 2, "Invoice <No. 42> & co"));

    SendReportControl* reports = client.control->Reports();
    QSignalSpy idle(reports, &SendReportControl::idle);
    reports->FaxChanged(5);
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {folder.filePath(QStringLiteral("发送报告_5.pdf")), QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished(30000) && pdftotext.exitCode() == 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Invoice <No. 42> & co")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("第 1 页的文字尚未识别")), qPrintable(text));
}

QTEST_MAIN(TestSendReportControl)
#include "TestSendReportControl.moc"
