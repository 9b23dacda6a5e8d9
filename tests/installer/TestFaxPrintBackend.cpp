// The fax printer's backend run as the print system runs it: the job's
// arguments, the document on standard input or in a file, the spool root
// from the environment; what lands in the inbox, and what is refused.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A minimal document beginning with the PDF signature. Inbox copies are compared with it byte for
// byte.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n";
// CUPS backend exit codes: 5 cancels only the job, while 1 reports a failure.
constexpr int kCancelJob = 5;
constexpr int kFailed = 1;

QString CurrentUser()
{
    // Empty when the effective user has no passwd entry.
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QStringList Entries(const QString& folder)
{
    // Hidden and system entries are listed too, so no leftover is missed. Sorting by name puts the
    // .pdf file before the .title file.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TestFaxPrintBackend : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void offersItsDevice();
    void deliversIntoTheUsersInbox_data();
    void deliversIntoTheUsersInbox();
    void refuses_data();
    void refuses();
    void inboxOfAnotherUserIsTheirs();
    void linkInPlaceOfTheInboxIsNotFollowed();
    void spoolOthersCanWriteIsRefused();

private:
    // Runs the backend; its exit code, its messages in *log.
    int Run(const QStringList& arguments, const QByteArray& input, QString* log,
            qint64 maxBytes = 0);
    QString Inbox(const QString& user) const { return m_spool + '/' + user; }

    QTemporaryDir m_dir;
    QString m_spool;
};

void TestFaxPrintBackend::init()
{
    // One spool per data row, with spaces in the path turned into underscores. Row "from a file"
    // gives "spool-from_a_file". Rows without data all share "spool-".
    m_spool =
        m_dir.filePath(QStringLiteral("spool-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    // Removed so a repeated run starts without an inbox.
    QDir(m_spool).removeRecursively();
}

int TestFaxPrintBackend::Run(const QStringList& arguments, const QByteArray& input, QString* log,
                             qint64 maxBytes)
{
    QProcess backend;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The backend takes its spool root and size limit from these variables, as cupsd passes them
    // through SetEnv.
    env.insert("TESSARYFAX_SPOOL", m_spool);
    if (maxBytes > 0)
        env.insert("TESSARYFAX_MAX_BYTES", QString::number(maxBytes));
    backend.setProcessEnvironment(env);
    backend.start(qEnvironmentVariable("FAX_BIN_DIR") + "/tessaryfax", arguments);
    if (!backend.waitForStarted())
        return -1;
    // Closing the write channel gives the backend end of file. Without that, a backend reading
    // standard input would wait until the 20-second timeout.
    backend.write(input);
    backend.closeWriteChannel();
    if (!backend.waitForFinished(20000))
        return -1;
    if (log)
        *log = QString::fromUtf8(backend.readAllStandardError());
    // -1 stands for not starting, timing out or crashing, so it is never mistaken for a backend
    // exit code.
    return backend.exitStatus() == QProcess::NormalExit ? backend.exitCode() : -1;
}

void TestFaxPrintBackend::offersItsDevice()
{
    QProcess backend;
    // With no arguments a CUPS backend lists its device on standard output, as cupsd asks when it
    // looks for devices.
    backend.start(qEnvironmentVariable("FAX_BIN_DIR") + "/tessaryfax", QStringList());
    QVERIFY(backend.waitForFinished(10000));
    QCOMPARE(backend.exitCode(), 0);
    QVERIFY(backend.readAllStandardOutput().startsWith("direct tessaryfax "));
}

void TestFaxPrintBackend::deliversIntoTheUsersInbox_data()
{
    QTest::addColumn<QString>("jobId");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<bool>("asFile");
    QTest::addColumn<QString>("stampStart");
    QTest::addColumn<QByteArray>("keptTitle");
    // The columns are the job id, the title, whether the document comes as a file, the expected
    // name prefix and the title expected in the .title file.
    QTest::newRow("from standard input") << "12" << QByteArray("Quarterly report.odt") << false
                                         << "job12-" << QByteArray("Quarterly report.odt");
    QTest::newRow("from a file") << "13" << QByteArray("报价单") << true << "job13-"
                                 << QByteArray("报价单");
    // A title is text for the subject, never a file name.
    QTest::newRow("title like a path") << "14" << QByteArray("../../etc/passwd") << false
                                       << "job14-" << QByteArray("../../etc/passwd");
    // The newline becomes a space and the escape byte is dropped, so "a\nb\x1b[2Jc" is kept as "a
    // b [2Jc".
    QTest::newRow("control characters")
        << "15" << QByteArray("a\nb\x1b[2Jc") << false << "job15-" << QByteArray("a b [2Jc");
    // An id that is not a number gives the name prefix "job0-".
    QTest::newRow("odd job id") << "7; rm -rf /" << QByteArray("x") << false << "job0-"
                                << QByteArray("x");
    // 200 three-byte characters are cut to 80 whole characters, 240 bytes, never in the middle of
    // one.
    QTest::newRow("long title cut at a character")
        << "16" << QByteArray(QString(200, QChar(0x4e2d)).toUtf8()) << false << "job16-"
        << QByteArray(QString(80, QChar(0x4e2d)).toUtf8());
}

void TestFaxPrintBackend::deliversIntoTheUsersInbox()
{
    QFETCH(QString, jobId);
    QFETCH(QByteArray, title);
    QFETCH(bool, asFile);
    QFETCH(QString, stampStart);
    QFETCH(QByteArray, keptTitle);
    const QString user = CurrentUser();
    // These are the backend's arguments: job id, user, title, copies and options, with the
    // document's path as an optional sixth. Without the path it reads standard input.
    QStringList arguments{jobId, user, QString::fromUtf8(title), "1", ""};
    if (asFile)
    {
        QFile file(m_dir.filePath("job.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPdf);
        arguments << file.fileName();
    }
    QString log;
    QCOMPARE(Run(arguments, asFile ? QByteArray() : kPdf, &log), 0);
    QVERIFY2(log.contains("INFO: Handed to the fax client of " + user), qPrintable(log));

    const QStringList entries = Entries(Inbox(user));
    QCOMPARE(entries.size(), 2);
    // completeBaseName strips only the last suffix, so the stamp is the shared name of both files.
    const QString stamp = QFileInfo(entries.at(0)).completeBaseName();
    QVERIFY2(stamp.startsWith(stampStart), qPrintable(stamp));
    QCOMPARE(entries, QStringList({stamp + ".pdf", stamp + ".title"}));
    QFile document(Inbox(user) + '/' + stamp + ".pdf");
    QVERIFY(document.open(QIODevice::ReadOnly));
    QCOMPARE(document.readAll(), kPdf);
    QFile kept(Inbox(user) + '/' + stamp + ".title");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), keptTitle);

    struct stat info;
    QCOMPARE(stat(QFile::encodeName(Inbox(user)).constData(), &info), 0);
    // The inbox is 0700 and owned by the effective user. The spool is 0711, so others can pass
    // through it but cannot list it.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QCOMPARE(info.st_uid, geteuid());
    QCOMPARE(stat(QFile::encodeName(m_spool).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0711));
}

void TestFaxPrintBackend::refuses_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("message");
    const QString me = CurrentUser();
    const QString notAUser = "ERROR: Print job refused: \"%1\" is not a user of this machine";
    QTest::newRow("unknown user") << "no-such-user-29" << kPdf << qint64(0)
                                  << notAUser.arg("no-such-user-29");
    QTest::newRow("parent folder") << ".." << kPdf << qint64(0) << notAUser.arg("..");
    QTest::newRow("path") << "../" + me << kPdf << qint64(0) << notAUser.arg("../" + me);
    QTest::newRow("slash") << me + "/x" << kPdf << qint64(0) << notAUser.arg(me + "/x");
    QTest::newRow("empty") << "" << kPdf << qint64(0) << notAUser.arg("");
    // The newline in the user name shows as "?" in the message.
    QTest::newRow("control character") << me + "\n" << kPdf << qint64(0) << notAUser.arg(me + "?");
    // The input is kPdf plus 4096 spaces, which exceeds the 4096-byte limit.
    QTest::newRow("too large") << me << kPdf + QByteArray(4096, ' ') << qint64(4096)
                               << "ERROR: Print job refused: larger than 4096 bytes";
    QTest::newRow("not a PDF")
        << me << QByteArray("plain text\n") << qint64(0)
        << "ERROR: Print job refused: the print system did not make it a PDF";
    QTest::newRow("empty job") << me << QByteArray() << qint64(0)
                               << "ERROR: Print job refused: it is empty";
}

// A refused job ends the job (not the queue) with its reason in the job's
// log, and leaves nothing behind: no file, and for an unknown user no folder.
void TestFaxPrintBackend::refuses()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, input);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, message);
    QString log;
    QCOMPARE(Run({"21", user, "title", "1", ""}, input, &log, maxBytes), kCancelJob);
    // startsWith means the refusal must be the backend's first message.
    QVERIFY2(log.startsWith(message), qPrintable(log));
    const QStringList left = Entries(m_spool);
    // The inbox of the current user may already exist but must stay empty; for a refused name
    // nothing at all may appear in the spool.
    if (user == CurrentUser())
        QCOMPARE(Entries(Inbox(user)), QStringList());
    else
        QCOMPARE(left, QStringList());
}

// The inbox and the files in it belong to the user who printed.
void TestFaxPrintBackend::inboxOfAnotherUserIsTheirs()
{
    if (geteuid() != 0)
        QSKIP("Handing the inbox to another user needs root, as the print system runs the backend");
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        QSKIP("This machine has no user \"nobody\"");
    QString log;
    QCOMPARE(Run({"31", "nobody", "t", "1", ""}, kPdf, &log), 0);
    const QStringList entries = Entries(Inbox("nobody"));
    QCOMPARE(entries.size(), 2);
    // Checks the inbox and both files. lstat reports a link itself rather than its target, and the
    // group and other bits must all be 0.
    for (const QString& path : QStringList{Inbox("nobody"), Inbox("nobody") + '/' + entries.at(0),
                                           Inbox("nobody") + '/' + entries.at(1)})
    {
        struct stat info;
        QCOMPARE(lstat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_uid, nobody->pw_uid);
        QCOMPARE(info.st_mode & 077, mode_t(0));
    }
}

void TestFaxPrintBackend::linkInPlaceOfTheInboxIsNotFollowed()
{
    const QString elsewhere = m_dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(m_spool));
    // The spool is limited to its owner so that its own check passes and the refusal comes from
    // the link.
    QVERIFY(QFile::setPermissions(m_spool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(elsewhere, Inbox(CurrentUser())));
    QString log;
    // A failure (1) rather than a cancel, and nothing may appear in the link's target.
    QCOMPARE(Run({"41", CurrentUser(), "t", "1", ""}, kPdf, &log), kFailed);
    QVERIFY2(log.contains("ERROR: Cannot open the print inbox"), qPrintable(log));
    QCOMPARE(Entries(elsewhere), QStringList());
}

void TestFaxPrintBackend::spoolOthersCanWriteIsRefused()
{
    QVERIFY(QDir().mkpath(m_spool));
    // The spool is made writable by others, which the backend must reject without writing
    // anything.
    QVERIFY(QFile::setPermissions(m_spool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::WriteOther | QFile::ExeOther));
    QString log;
    QCOMPARE(Run({"51", CurrentUser(), "t", "1", ""}, kPdf, &log), kFailed);
    QVERIFY2(log.contains("is not this backend's own folder"), qPrintable(log));
    QCOMPARE(Entries(m_spool), QStringList());
}

QTEST_GUILESS_MAIN(TestFaxPrintBackend)
#include "TestFaxPrintBackend.moc"
