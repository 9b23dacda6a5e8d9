// Tessary's command line for scripts against a store with known rows: the
// rows of each box, as text and JSON, a fax's image and the text read off
// its pages, and what it refuses.
// Read-only: a missing store is not made.

#include "CObjAddressBookDB.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "Constants.h"
#include "DamagedStoreFile.h"
#include "FileUtil.h"
#include "StoreRescue.h"
#include "TempProgramFolder.h"
#include "TessaryCommandLine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace
{
// Every row's time is an offset from this one value: received at kTime, recycled 60 s before, sent
// 60 s after, draft and outbox 120 s after. The expected lines in the data functions are built
// from the same offsets.
const uint32_t kTime = 1797300000;

// Holds what one Run gives back: the exit code and all text written to standard output and
// standard error.
struct Outcome
{
    // Stays -1 until Run stores the command line's exit code.
    int code = -1;
    QString out;
    QString err;
};
} // namespace

// QtTest calls init before each test function and cleanup after it, so every test starts from a
// new program folder with the same saved account and filled store.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsTheRowsOfABox_data();
    void listsTheRowsOfABox();
    void listsAsJson();
    void searchesEveryBox_data();
    void searchesEveryBox();
    void searchesAsJson();
    void fetches_data();
    void fetches();
    void fetchesPageText_data();
    void fetchesPageText();
    void refuses_data();
    void refuses();
    void withoutSavedAccountNothingIsMade();
    void damagedStoreIsAStoreError_data();
    void damagedStoreIsAStoreError();
    void brokenSettingsAreTold();
    void isCommand();
    void manualNamesEveryOption();

private:
    // Runs the command line in this process with the given arguments after the program name.
    Outcome Run(const QStringList& arguments);
    // Puts the known rows into the Demo account's fax store; called by init once m_userDir is set.
    void FillStore();

    // Owns the temporary program folder; resetting or replacing it discards the folder and
    // everything written into it.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Folder of the Demo account; FillStore and damagedStoreIsAStoreError build store paths from
    // it.
    QString m_userDir;
};

void TestCommandLine::init()
{
    // A new program folder for each test.
    m_folder = std::make_unique<TempProgramFolder>();
    CObjConfig::ReadSavedUsers(); // no instance is made: nothing is written
    // Reading the saved users must not have written a settings file.
    QVERIFY(!QFile::exists(m_folder->FilePath("Config.xml")));
    // Saves Demo as the login account with a 32-character string, so the command line finds a
    // saved account.
    CObjConfig::Instance()->SaveLoginUser("Demo", std::string(32, 'a'));
    CObjConfig::Release();
    // Taken after the account is saved, because FillStore needs the folder.
    m_userDir = QString::fromStdString(CObjCurrentUser::UserDirOf("Demo"));
    FillStore();
}

void TestCommandLine::cleanup()
{
    // Destroys the folder before the next init makes a new one.
    m_folder.reset();
}

// A received fax with its image, a recycled one, a sent fax to two numbers
// (one failed), a draft and a fax in the outbox.
void TestCommandLine::FillStore()
{
    const std::string userDir = m_userDir.toStdString();
    // Both folders must exist before the store is opened on the account folder.
    QVERIFY(MakeDirPath(userDir + DIR_DATA));
    QVERIFY(MakeDirPath(userDir + DIR_MODEM_FILE));
    CObjFaxInfoDB store(userDir);
    FAX_INFO_RECV received;
    received.fax_seq_id = 5;
    received.caller = "075512345678";
    received.time_up = kTime;
    received.fax_pages = 2;
    QVERIFY(store.InsertRecvPool(received));
    // WriteFile takes a name relative to the program folder, so the folder's own path is cut off
    // the store's image path. The length 9 keeps the bytes after the embedded NUL; without it only
    // the first 3 bytes would be written. fetches compares the same 9 bytes.
    QVERIFY(m_folder->WriteFile(
        QString::fromStdString(store.GetFaxFilePath(5, POOL_RECV)).mid(m_folder->Path().size()),
        QByteArray("II*\0image", 9)));
    // The same struct is reused, so this row keeps the caller and the 2 pages of fax 5. It is
    // listed only in the recycle box, yet its state is still received.
    received.fax_seq_id = 6;
    received.Flags = FAX_FLAG_RECYCLE;
    received.time_up = kTime - 60;
    QVERIFY(store.InsertRecvPool(received));

    FAX_INFO_SEND sent;
    // Listed under the id 100000007.
    sent.fax_seq_id = 7;
    sent.fax_subject = "offer";
    sent.time_up = kTime + 60;
    sent.fax_pages = 3;
    sent.is_send_end = true;
    sent.success_mark = 2;
    // In the JSON list, the first number's state is sent, and the second's is failed with error
    // 17.
    sent.numbers = {{2, 0, 0, "01011112222"}, {3, 17, 0, "01033334444"}};
    QVERIFY(store.InsertSendPool(sent));
    // Read off pages 1 and 3; page 2 not yet.
    QVERIFY(store.SearchIndex().SetPageText(POOL_SEND, 7, 1,
                                            "报价单 <b>A & B</b> \"quoted\"\r\n第二行"));
    // The escape and the tab are expected back as spaces, and the CR of page 1's line break is
    // dropped.
    QVERIFY(store.SearchIndex().SetPageText(POOL_SEND, 7, 3, "合计\x1b[2J 100\tRMB\n"));

    FAX_INFO_CREATE draft;
    // Listed as 400000003 in the drafts box; no pages are set, and the expected lines show 0.
    draft.fax_seq_id = 3;
    draft.Flags = LOCAL_BOX_DRAFT;
    draft.time_up = kTime + 120;
    draft.called_nums = {"02055556666"};
    QVERIFY(store.InsertCreatePool(draft));
    // The second create row keeps the first's number and time and differs only in id and box, so a
    // search for that number finds both.
    draft.fax_seq_id = 4;
    draft.Flags = LOCAL_BOX_WAIT_SEND;
    QVERIFY(store.InsertCreatePool(draft));
}

Outcome TestCommandLine::Run(const QStringList& arguments)
{
    Outcome outcome;
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    // A new command line object for each call writes into this outcome's two strings; the program
    // name comes first, as in a real argument list.
    outcome.code = TessaryCommandLine(out, err).Run(QStringList{"Tessary"} + arguments);
    return outcome;
}

void TestCommandLine::listsTheRowsOfABox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("lines");
    // Expected times are rendered from the same seconds in local time and ISO form.
    const auto when = [](uint32_t seconds)
    { return QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate); };
    // A listed row has these tab-separated fields: id, numbers joined by commas, time, pages,
    // state.
    const QString inbox = "5\t075512345678\t" + when(kTime) + "\t2\treceived";
    const QString sent = "100000007\t01011112222,01033334444\t" + when(kTime + 60) + "\t3\tfailed";
    const QString draft = "400000003\t02055556666\t" + when(kTime + 120) + "\t0\tdraft";
    const QString waiting = "400000004\t02055556666\t" + when(kTime + 120) + "\t0\twaiting";
    const QString recycled = "6\t075512345678\t" + when(kTime - 60) + "\t2\treceived";
    QTest::newRow("inbox") << "inbox" << QStringList{inbox};
    // English and Chinese box names list the same rows.
    QTest::newRow("收件箱") << "收件箱" << QStringList{inbox};
    QTest::newRow("sent") << "sent" << QStringList{sent};
    QTest::newRow("已发送") << "已发送" << QStringList{sent};
    // The failed box holds the sent fax, because one of its two numbers failed; the succeeded box
    // is empty.
    QTest::newRow("failed") << "failed" << QStringList{sent};
    QTest::newRow("succeeded") << "succeeded" << QStringList();
    QTest::newRow("drafts") << "草稿箱" << QStringList{draft};
    QTest::newRow("outbox") << "outbox" << QStringList{waiting};
    QTest::newRow("recycle") << "回收箱" << QStringList{recycled};
}

void TestCommandLine::listsTheRowsOfABox()
{
    QFETCH(QString, box);
    QFETCH(QStringList, lines);
    const Outcome outcome = Run({"--list", box});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    // No expected lines means no output at all; otherwise each line ends with a newline.
    QCOMPARE(outcome.out, lines.isEmpty() ? QString() : lines.join('\n') + '\n');
}

void TestCommandLine::listsAsJson()
{
    const Outcome outcome = Run({"--list", "sent", "--json"});
    QCOMPARE(outcome.code, 0);
    // Output that is not a JSON array gives an empty array, so the size check fails.
    const QJsonArray rows = QJsonDocument::fromJson(outcome.out.toUtf8()).array();
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.at(0).toObject();
    QCOMPARE(row.value("id").toInt(), 100000007);
    QCOMPARE(row.value("pages").toInt(), 3);
    QCOMPARE(row.value("state").toString(), QString("failed"));
    QCOMPARE(row.value("subject").toString(), QString("offer"));
    const QJsonArray numbers = row.value("numbers").toArray();
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(numbers.at(0).toObject().value("state").toString(), QString("sent"));
    QCOMPARE(numbers.at(1).toObject().value("number").toString(), QString("01033334444"));
    QCOMPARE(numbers.at(1).toObject().value("state").toString(), QString("failed"));
    QCOMPARE(numbers.at(1).toObject().value("error").toInt(), 17);
}

void TestCommandLine::searchesEveryBox_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    const auto when = [](uint32_t seconds)
    { return QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate); };
    // Search rows put the box after the id and the subject last, which is empty for received
    // faxes.
    const QString inbox = "5\tinbox\t075512345678\t" + when(kTime) + "\t2\t";
    const QString recycled = "6\trecycle\t075512345678\t" + when(kTime - 60) + "\t2\t";
    const QString sent =
        "100000007\tfailed\t01011112222,01033334444\t" + when(kTime + 60) + "\t3\toffer";
    // A number typed with a separator and split over two arguments still matches 075512345678 in
    // both the inbox and the recycle box.
    QTest::newRow("number as typed, two boxes")
        << QStringList{"--search", "0755-1234", "5678"} << QStringList{inbox, recycled};
    QTest::newRow("number in one box")
        << QStringList{"--search", "12345678", "--box", "回收箱"} << QStringList{recycled};
    // The upper-case word matches the subject offer.
    QTest::newRow("subject in the sent boxes")
        << QStringList{"--search", "OFFER", "--box", "sent"} << QStringList{sent};
    QTest::newRow("a recipient's tail") << QStringList{"--search", "33334444"} << QStringList{sent};
    // The subject matches only in the sent boxes, so limiting the search to the inbox gives no
    // rows.
    QTest::newRow("nothing") << QStringList{"--search", "offer", "--box", "inbox"} << QStringList();
}

void TestCommandLine::searchesEveryBox()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    const Outcome outcome = Run(arguments);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.out, lines.isEmpty() ? QString() : lines.join('\n') + '\n');
}

void TestCommandLine::searchesAsJson()
{
    // Both create rows hold this number.
    const Outcome outcome = Run({"--search", "02055556666", "--json"});
    QCOMPARE(outcome.code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(outcome.out.toUtf8()).array();
    QCOMPARE(rows.size(), 2);
    // Drafts are listed before the outbox.
    QCOMPARE(rows.at(0).toObject().value("box").toString(), QString("drafts"));
    QCOMPARE(rows.at(1).toObject().value("box").toString(), QString("outbox"));
    QCOMPARE(rows.at(1).toObject().value("id").toInt(), 400000004);
    // Here numbers are plain strings, not the objects that the sent fax's list gives.
    QCOMPARE(rows.at(1).toObject().value("numbers").toArray().at(0).toString(),
             QString("02055556666"));
}

void TestCommandLine::fetches_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("image on this machine") << "5" << 0 << "";
    QTest::newRow("image not here, no client to download it")
        << "100000007" << 5 << "the client could not be reached to download it";
    QTest::newRow("no such fax") << "9" << 1 << "No fax has the id 9";
    // The id has a form that no pool uses, so it is reported as a fax not found, with exit 1.
    QTest::newRow("id of no pool") << "300000001" << 1 << "No fax has the id 300000001";
}

void TestCommandLine::fetches()
{
    QFETCH(QString, id);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QString target = m_folder->FilePath("fetched.tif");
    const Outcome outcome = Run({"--fetch", id, "--out", target});
    QCOMPARE(outcome.code, code);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    // The output file exists only after a successful fetch; a failed fetch leaves no file.
    QCOMPARE(QFile::exists(target), code == 0);
    if (code == 0)
        QCOMPARE(m_folder->ReadFile("fetched.tif"), QByteArray("II*\0image", 9));
}

void TestCommandLine::fetchesPageText_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("told"); // on standard error
    QTest::addColumn<QStringList>("untold");
    // Each page that was read gets a header with its number, and CR LF becomes LF.
    const QString pages = QStringLiteral("--- 第 1 页 ---\n报价单 <b>A & B</b> \"quoted\"\n第二行\n"
                                         "--- 第 3 页 ---\n合计 [2J 100 RMB\n");
    // Told on standard error for page 2, which has no text yet.
    const QString unread = QStringLiteral("第 2 页的文字尚未识别");
    QTest::newRow("pages 1 and 3 read, 2 not")
        << QStringList{"--fetch", "100000007", "--text"} << 0 << pages << QStringList{unread}
        << QStringList{"第 1 页的", "第 3 页的", "No text"};
    // Fax 5 has no page text: standard output stays empty and only the whole-fax notice is given.
    QTest::newRow("no text read") << QStringList{"--fetch", "5", "--text"} << 0 << QString()
                                  << QStringList{"No text has been read off the pages of fax 5"}
                                  << QStringList{"尚未识别"};
    QTest::newRow("text, and the image cannot be had")
        << QStringList{"--fetch", "100000007", "--text", "--out", "fetched.tif"} << 5 << pages
        << QStringList{unread, "could not be reached to download it"} << QStringList{};
    QTest::newRow("no such fax") << QStringList{"--fetch", "9", "--text"} << 1 << QString()
                                 << QStringList{"No fax has the id 9"} << QStringList{};
}

// The text goes to standard output as it was read, control characters as
// spaces; what is missing is told on standard error.
void TestCommandLine::fetchesPageText()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QStringList, told);
    QFETCH(QStringList, untold);
    const Outcome outcome = Run(arguments);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.out, out);
    // Each expected message must appear in standard error, and each unwanted one must not.
    for (const QString& message : told)
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    for (const QString& message : untold)
        QVERIFY2(!outcome.err.contains(message), qPrintable(outcome.err));
}

void TestCommandLine::refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Exit 2 is for usage errors, and exit 3 for an account without a store or a bad account name.
    QTest::newRow("no box") << QStringList{"--list"} << 2 << "needs the name of a box";
    QTest::newRow("unknown box") << QStringList{"--list", "trash"} << 2 << "No such box: trash";
    QTest::newRow("unknown option")
        << QStringList{"--list", "inbox", "--xml"} << 2 << "Unknown argument: --xml";
    // --fetch with neither --out nor --text is refused with the same message as a missing id.
    QTest::newRow("fetch without out") << QStringList{"--fetch", "5"} << 2 << "needs a fax id";
    QTest::newRow("text without id") << QStringList{"--fetch", "--text"} << 2 << "needs a fax id";
    // --text is taken only with --fetch.
    QTest::newRow("text of a box")
        << QStringList{"--list", "inbox", "--text"} << 2 << "Unknown argument: --text";
    QTest::newRow("out without value")
        << QStringList{"--fetch", "5", "--out"} << 2 << "--out 需要一个值 needs a value";
    QTest::newRow("id not a number")
        << QStringList{"--fetch", "x5", "--out", "f"} << 2 << "The fax id must be a number: x5";
    QTest::newRow("id not a number, nothing else")
        << QStringList{"--fetch", "abc"} << 2 << "传真编号应是数字: abc";
    QTest::newRow("account of no store")
        << QStringList{"--list", "inbox", "--user", "other"} << 3 << "no fax store here";
    QTest::newRow("search without words") << QStringList{"--search"} << 2 << "needs the words";
    QTest::newRow("search in no box")
        << QStringList{"--search", "x", "--box", "trash"} << 2 << "No such box: trash";
    // An account name holding a path is refused before any folder is used.
    QTest::newRow("account as a path")
        << QStringList{"--list", "inbox", "--user", "../Demo"} << 3 << "cannot name a folder";
}

void TestCommandLine::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Outcome outcome = Run(arguments);
    QCOMPARE(outcome.code, code);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    // A refused command prints nothing on standard output.
    QCOMPARE(outcome.out, QString());
    if (code == 2)
        QVERIFY(outcome.err.contains("tessary --list BOX"));
    // No refusal makes a folder for the unknown account.
    QVERIFY(!QFile::exists(m_folder->FilePath("users/other")));
}

void TestCommandLine::damagedStoreIsAStoreError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<FileDamage>("damage");
    QTest::addColumn<QString>("table"); // the page zeroed: one of its rows
    QTest::addColumn<QString>("told");
    // Damage is done to the fax store or to the address book in the account's data folder.
    const QString faxes = QString::fromStdString(FILE_FAX_INFO_DB);
    const QString book = QString::fromStdString(FILE_ADDRESS_BOOK_DB);
    const QString faxStore = QStringLiteral("The fax store is damaged");
    QTest::newRow("list, a page of its rows") << QStringList{"--list", "sent"} << faxes
                                              << FileDamage::TablePage << "tb_SendPool" << faxStore;
    QTest::newRow("list as JSON, a page of its rows")
        << QStringList{"--list", "inbox", "--json"} << faxes << FileDamage::TablePage
        << "tb_RecvPool" << faxStore;
    QTest::newRow("search, a page of the hit's row")
        << QStringList{"--search", "offer"} << faxes << FileDamage::TablePage << "tb_SendPool"
        << faxStore;
    QTest::newRow("search, an address book of random bytes")
        << QStringList{"--search", "offer"} << book << FileDamage::RandomBytes << QString()
        << QStringLiteral("The address book is damaged");
    QTest::newRow("fetch, a page of its row")
        << QStringList{"--fetch", "5", "--out", "f.tif"} << faxes << FileDamage::TablePage
        << "tb_RecvPool" << faxStore;
    // Whole-file damage names no table.
    QTest::newRow("list, random bytes") << QStringList{"--list", "sent"} << faxes
                                        << FileDamage::RandomBytes << QString() << faxStore;
    QTest::newRow("list, truncated")
        << QStringList{"--list", "sent"} << faxes << FileDamage::Truncated << QString() << faxStore;
    QTest::newRow("list, a folder")
        << QStringList{"--list", "sent"} << faxes << FileDamage::Folder << QString() << faxStore;
}

// A store that is no database, or a page of it that a command reads: what a
// list read from it would show is whatever lies before the damage, so
// nothing is listed and the exit says why. Nothing is read whole first: the
// damage is told where the command meets it. The file stays as it was for
// the client to mend at its next start.
void TestCommandLine::damagedStoreIsAStoreError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(FileDamage, damage);
    QFETCH(QString, table);
    QFETCH(QString, told);
    const std::string path = (m_userDir + QString::fromStdString(DIR_DATA) + file).toStdString();
    // FillStore makes only the fax store, so the address book is opened through its class before
    // it is damaged.
    if (file == QString::fromStdString(FILE_ADDRESS_BOOK_DB))
        QVERIFY(CObjAddressBookDB(path).IsOpen());
    QVERIFY(DamageStoreFile(path, damage, table.toStdString()));
    // Kept to show that the command leaves the damaged file unchanged.
    const QByteArray damaged = FileBytes(path);

    const Outcome outcome = Run(arguments);
    QCOMPARE(outcome.code, int(TessaryCommandLine::kDamagedStore));
    QCOMPARE(outcome.out, QString());
    QVERIFY2(outcome.err.contains(told), qPrintable(outcome.err));
    // The message names the damaged file's path.
    QVERIFY2(outcome.err.contains(QString::fromStdString(path)), qPrintable(outcome.err));
    QCOMPARE(FileBytes(path), damaged);
    // The command makes no renamed copy of the damaged file.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(path + ".damaged")));
    // Met once, it is known: the next command says so at once, and the
    // client's next start mends it.
    if (damage == FileDamage::TablePage)
    {
        QVERIFY(StoreRescue::IsMarkedForRescue(path));
        QCOMPARE(Run({"--list", "drafts"}).code, int(TessaryCommandLine::kDamagedStore));
    }
}

// A settings file that does not load is moved aside by whichever program
// reads it first; here the command line, which tells it as the client does.
void TestCommandLine::brokenSettingsAreTold()
{
    // A settings file cut short in the middle of an element.
    QVERIFY(m_folder->WriteFile("Config.xml", "<Config><UserLogin>"));
    const Outcome outcome = Run({"--list", "inbox"});
    QCOMPARE(outcome.code, int(TessaryCommandLine::kNoAccount));
    // The file is expected to have been moved aside under this name.
    const QString aside = m_folder->FilePath("Config.xml.broken");
    QVERIFY(QFile::exists(aside));
    QVERIFY2(outcome.err.contains(QStringLiteral("设置文件 %1 已损坏,无法读取。它已原样保存为 "
                                                 "%2,保存的登录账户和设置已恢复为默认,请重新登录。")
                                      .arg(m_folder->FilePath("Config.xml"), aside)),
             qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains("The settings file could not be read"), qPrintable(outcome.err));
    QVERIFY(outcome.err.contains("No saved account"));
    // Told once: the file is the skeleton of no accounts now.
    QVERIFY(!Run({"--list", "inbox"}).err.contains(QStringLiteral("设置文件")));
}

void TestCommandLine::withoutSavedAccountNothingIsMade()
{
    // A new empty folder replaces init's folder, so no account is saved.
    m_folder = std::make_unique<TempProgramFolder>();
    const Outcome outcome = Run({"--list", "inbox"});
    QCOMPARE(outcome.code, 3);
    QVERIFY(outcome.err.contains("No saved account"));
    // Even a failed command leaves the folder empty.
    QCOMPARE(QDir(m_folder->Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void TestCommandLine::isCommand()
{
    // Only the options shown here count as commands; a bare start or -startup is left to the
    // window program.
    QVERIFY(TessaryCommandLine::IsCommand({"Tessary", "--list", "inbox"}));
    QVERIFY(TessaryCommandLine::IsCommand({"Tessary", "--help"}));
    QVERIFY(TessaryCommandLine::IsCommand({"Tessary", "-h"}));
    QVERIFY(!TessaryCommandLine::IsCommand({"Tessary"}));
    QVERIFY(!TessaryCommandLine::IsCommand({"Tessary", "-startup"}));
}

// Every option the help names is in the manual page too.
void TestCommandLine::manualNamesEveryOption()
{
    QFile manual(QStringLiteral(FAX_SOURCE_DIR "/packaging/man/tessary.1"));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    // The manual page writes its hyphens as \-, so they are turned back into plain dashes before
    // matching.
    const QString page = QString::fromUtf8(manual.readAll()).replace(QStringLiteral("\\-"), "-");
    // Matches one or two dashes and a lower-case word that is not preceded by a word character or
    // a dash, so a hyphenated word such as read-only yields no -only.
    static const QRegularExpression kOption(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    QStringList missing;
    auto options = kOption.globalMatch(TessaryCommandLine::HelpText());
    while (options.hasNext())
    {
        const QString option = options.next().captured();
        // -h is not required in the manual, and each missing option is reported once.
        if (option != QLatin1String("-h") && !page.contains(option) && !missing.contains(option))
            missing << option;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
