/*
 * Drives the hub object through whole scenarios: start-up folders and objects, login opening the
 * per-user stores, mending of damaged or unwritable stores, moving sync positions into the fax
 * store, file permissions, task queueing through replaceable task makers, modem messages from the
 * message pool, the feedback queue file and what a reconnect does to queued tasks. Each test
 * starts a fresh hub in a temporary program folder; where a second session is needed it calls
 * CObjMain::Release and GetObjMain again over the same folder. The helpers in the anonymous
 * namespace build rows, fill stores, stand in for the modem receiver and record tips.
 */
#include "CMsgConvertDoc.h"
#include "CMsgModemFax.h"
#include "CMsgModemMessage.h"
#include "CObjAddressBookDB.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjMsgPool.h"
#include "CObjSubject.h"
#include "CXmlDoc.h"
#include "CobjTaskPool.h"
#include "Constants.h"
#include "DamagedStoreFile.h"
#include "GbkCodec.h"
#include "HubFixture.h"
#include "IModemReceiver.h"
#include "PasswordDigest.h"
#include "TempUserFolder.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <QtTest>

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace
{
// A received fax as the modem hands it over: the given id, a fixed caller and one page, enough for
// the store to take it as a row.
FAX_INFO_RECV ModemFax(uint32_t id)
{
    FAX_INFO_RECV fax;
    fax.fax_seq_id = id;
    fax.caller = "01088886666";
    fax.fax_pages = 1;
    return fax;
}

// Records what the hub passes when it starts the modem, so the test can compare it with the
// settings; Start reports success by returning 1.
struct FakeReceiver : IModemReceiver
{
    int Start(const StuModemParam& param) override
    {
        started = param;
        ++starts;
        return 1;
    }
    void SetRingNumber(int rings) override { ringNumber = rings; }
    void SetAutoAnswer(bool on) override { autoAnswer = on; }

    StuModemParam started;
    int starts = 0;
    int ringNumber = -1;
    bool autoAnswer = false;
};

// The access lambdas set below capture nothing, so they reach the fake and count its release
// through these globals.
FakeReceiver* g_receiver = nullptr;
int g_freed = 0;

std::string Gbk(const char* utf8)
{
    // Hub texts in these tests are GBK bytes, so expected strings are written in UTF-8 and
    // converted with this helper.
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}

// Logs the user in as far as the hub is concerned: folder named, login
// complete.
void CompleteLogin(CObjMain* hub, const std::string& account)
{
    // QVERIFY returns from this helper only, so the caller goes on even when the folders could not
    // be made.
    CObjCurrentUser* user = hub->GetCurrentUser();
    user->SetAccount(account);
    QVERIFY(user->CreateUserDirs());
    user->OnLogin(true);
    XLoginEvent complete(4);
    hub->Notify(&complete);
}

// A task that is redone after a reconnect, as the fax uploads are: its copy
// carries the same source.
class RetriedTask : public ProbeTask
{
public:
    RetriedTask(int source, std::vector<int>* copiedSources)
        : ProbeTask(TASK_SEND_FAX), source(source), m_copied(copiedSources)
    {
    }
    std::unique_ptr<CInterfaceTask> CloneForRetry() const override
    {
        // Each clone records its source, so a test sees which tasks were copied and in which
        // order.
        m_copied->push_back(source);
        return std::make_unique<RetriedTask>(source, m_copied);
    }

    const int source;

private:
    std::vector<int>* m_copied;
};

std::vector<int> QueuedSources(CobjTaskPool* pool)
{
    std::vector<int> sources;
    // Only uids 1 to 10 are scanned, which covers the few tasks these tests queue; other task
    // kinds fall out at the dynamic_cast, and the result comes out in uid order.
    for (uint16_t uid = 1; uid <= 10; ++uid)
        if (auto* task = dynamic_cast<RetriedTask*>(pool->GetTaskByUid(uid)))
            sources.push_back(task->source);
    return sources;
}

// The texts of the tips the hub shows the user.
struct TipRecorder : CInterfaceObserver
{
    void UpdateObserver(CXEvent* event) override
    {
        if (event->GetType() == XEVENT_SHOW_TIP)
            texts.push_back(static_cast<XShowTipEvent*>(event)->m_strText);
    }
    std::vector<std::string> texts;
};

// Rows in both of the logged-in user's stores: received faxes and contacts
// long enough to span many pages.
void FillStores(CObjMain* hub, int count)
{
    CObjFaxInfoDB* faxes = hub->GetFaxInfoDB();
    CObjAddressBookDB* book = hub->GetAddressBookDB();
    // The && stops at the first failure, so the book's transaction is not begun when the fax
    // store's fails.
    QVERIFY(faxes->BeginTransaction() && book->BeginTransaction());
    const int group = book->AddGroup(BOOK_PERSONAL, "clients", BOOK_PERSONAL);
    for (int id = 1; id <= count; ++id)
    {
        FAX_INFO_RECV fax;
        fax.fax_seq_id = uint32_t(id);
        fax.time_up = uint32_t(1700000000 + id);
        // Each remark is 150 copies of one letter chosen by id, e.g. id 27 gives 'a' + 1 = 'b';
        // rows this long spread over many pages, so damage to one page loses only part of them.
        fax.fax_remarks = std::string(150, char('a' + id % 26));
        QVERIFY(faxes->InsertRecvPool(fax));
        BOOK_PEOPLE_INFO people;
        people.PeopleID = id;
        people.GroupID = group;
        people.BookType = BOOK_PERSONAL;
        people.Name = "contact " + std::to_string(id);
        people.FaxNum = std::to_string(75510000000LL + id);
        people.Remarks = std::string(150, char('a' + id % 26));
        people.Flags = PEOPLE_LOCAL;
        QVERIFY(book->AddPeople(people));
    }
    QVERIFY(faxes->CommitTransaction() && book->CommitTransaction());
}

// The contacts of the book's first group, as the window lists them.
int ListedContacts(CObjMain* hub)
{
    int listed = 0;
    // The callback counts only calls with end not set, so the result is the number of contacts
    // delivered.
    hub->GetAddressBookDB()->LoadGroupPeople(
        10,
        [](BOOK_PEOPLE_INFO*, bool end, void* user)
        {
            if (!end)
                ++*static_cast<int*>(user);
        },
        &listed);
    return listed;
}

int ModeOf(const QString& path)
{
    struct stat info = {};
    // lstat reports a symbolic link's own mode rather than its target's; the 07777 mask keeps the
    // permission bits together with setuid, setgid and sticky, and a missing path gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

struct MadeTask
{
    std::string account, digest, version;
};
} // namespace

class TestCObjMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The zone is fixed at eight hours east of UTC so the timestamps the feedback tests format
        // from the fake clock read the same on any machine.
        qputenv("TZ", "CST-8");
        tzset();
    }

    void startsWithItsFoldersAndObjects()
    {
        HubFixture f;
        // The three folders are made at start-up, inside the temporary program folder.
        for (const char* dir : {"Config", "Update", "Data"})
            QVERIFY(QFileInfo(f.folder.FilePath(QString::fromLatin1(dir))).isDir());
        QVERIFY(f.hub->GetSocket() && f.hub->GetTaskPool() && f.hub->GetCallRef() &&
                f.hub->GetMsgPool() && f.hub->GetCurrentUser() && f.hub->GetLog());
        QVERIFY(!f.hub->GetFaxInfoDB());
        QVERIFY(!f.hub->IsSocketIdle());
        QCOMPARE(GetObjMain(), f.hub);
        // WriteLog writes into Data/Run.txt under the current program folder.
        WriteLog(0, "hello");
        QVERIFY(f.folder.ReadFile(QStringLiteral("Data/Run.txt")).contains("hello"));
    }

    void loginOpensTheAddressBookAndTheOlderOneMovesIn()
    {
        HubFixture f;
        f.hub->ImportOldContacts(); // no store yet: nothing happens
        QVERIFY(!f.hub->GetAddressBookDB());
        CompleteLogin(f.hub, "alice");
        QVERIFY(f.hub->GetAddressBookDB() && f.hub->GetAddressBookDB()->IsOpen());
        const QString xml = QStringLiteral("users/alice/Data/AddressBook.xml");
        // The older XML book holds one group with one contact; after import the store has that one
        // row and the XML file is gone.
        QVERIFY(f.folder.WriteFile(xml, "<Root><AddressBook><Group GpName=\"g\"><Contact "
                                        "Name=\"a\" FaxNum=\"010\"/></Group></AddressBook>"
                                        "</Root>"));
        f.hub->ImportOldContacts();
        QCOMPARE(f.hub->GetAddressBookDB()->QueryInt("SELECT count(*) FROM tb_People"), 1);
        QVERIFY(!QFile::exists(f.folder.FilePath(xml)));
    }

    // A store file SQLite cannot take for a database is set aside and made
    // anew at login, and the user told which file, where the damaged one is
    // kept and how many rows the new one holds; an empty file is a store
    // not made yet, made without a word.
    void damagedStoreIsMendedAndToldAtLogin_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<FileDamage>("damage");
        for (const char* file : {"FaxInfo.db", "AddressBook.db"})
        {
            QTest::addRow("%s truncated", file) << file << FileDamage::Truncated;
            QTest::addRow("%s random bytes", file) << file << FileDamage::RandomBytes;
            QTest::addRow("%s a folder", file) << file << FileDamage::Folder;
            QTest::addRow("%s zero length", file) << file << FileDamage::ZeroLength;
        }
    }

    void damagedStoreIsMendedAndToldAtLogin()
    {
        QFETCH(QString, file);
        QFETCH(FileDamage, damage);
        HubFixture f;
        CompleteLogin(f.hub, "alice"); // the stores are made
        FillStores(f.hub, 200);
        // Releasing closes both stores, so the file is damaged on disk while no connection holds
        // it.
        CObjMain::Release();
        const QString path = f.folder.FilePath(QStringLiteral("users/alice/Data/") + file);
        QVERIFY(DamageStoreFile(GbkCodec::PathToGbk(path), damage));

        // A second session over the same folder and user; the tip recorder is attached before
        // login so the report made while opening is caught.
        f.hub = GetObjMain();
        TipRecorder tips;
        f.hub->GetSubject()->Attach(&tips);
        CompleteLogin(f.hub, "alice");
        f.hub->GetSubject()->Detach(&tips);
        const bool book = file == QLatin1String("AddressBook.db");
        // The damage record of whichever store was hit, whose rowsKept must match the count named
        // in the tip.
        const StoreDamage& found =
            book ? f.hub->GetAddressBookDB()->GetDamage() : f.hub->GetFaxInfoDB()->GetDamage();
        QVERIFY(book ? f.hub->GetAddressBookDB()->IsOpen() : f.hub->GetFaxInfoDB()->IsOpen());
        QCOMPARE(int(tips.texts.size()), 1);
        const QString tip = GbkCodec::ToUnicode(tips.texts.front());
        QVERIFY2(tip.startsWith((book ? QStringLiteral("地址簿") : QStringLiteral("传真")) +
                                QStringLiteral("数据文件已损坏:") + path),
                 qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("原样保存为 ") + path + ".damaged"), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("能读出的 %1 条记录").arg(found.rowsKept)),
                 qPrintable(tip));
        // After mending, both the set-aside copy and a newly made store file exist.
        QVERIFY(QFileInfo::exists(path + ".damaged"));
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(
            QString::fromUtf8(f.folder.ReadFile(QStringLiteral("Data/Run.txt"))).contains(path));
    }

    // Damage no opening looks for (the last session closed the store): the
    // full check after login finds it off the window's thread, and so does
    // a read that meets it; the user is told once, and the next login sets
    // the file aside and keeps every row that can be read.
    void damageFoundAfterLoginIsMendedAtTheNextLogin_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("staleIndex"); // else a zeroed page of the rows
        QTest::newRow("FaxInfo.db, an index that lost rows") << "FaxInfo.db" << true;
        QTest::newRow("FaxInfo.db, a zeroed page") << "FaxInfo.db" << false;
        QTest::newRow("AddressBook.db, a zeroed page") << "AddressBook.db" << false;
    }

    void damageFoundAfterLoginIsMendedAtTheNextLogin()
    {
        QFETCH(QString, file);
        QFETCH(bool, staleIndex);
        const bool book = file == QLatin1String("AddressBook.db");
        HubFixture f;
        CompleteLogin(f.hub, "alice");
        // 400 rows, so a zeroed page or stale index loses only some of them.
        FillStores(f.hub, 400);
        CObjMain::Release();
        const QString path = f.folder.FilePath(QStringLiteral("users/alice/Data/") + file);
        const std::string gbkPath = GbkCodec::PathToGbk(path);
        QVERIFY(staleIndex ? StaleIndexEntries(gbkPath)
                           : DamageStoreFile(gbkPath, FileDamage::TablePage,
                                             book ? "tb_People" : "tb_RecvPool"));

        f.hub = GetObjMain();
        TipRecorder tips;
        f.hub->GetSubject()->Attach(&tips);
        CompleteLogin(f.hub, "alice");
        // The window lists the contacts, as a user opening the book would.
        const int listed = book ? ListedContacts(f.hub) : 0;
        // The tip comes from work off the window's thread, so this waits, processing events, for
        // up to 20000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(int(tips.texts.size()), 1, 20000);
        f.hub->GetSubject()->Detach(&tips);
        const QString tip = GbkCodec::ToUnicode(tips.texts.front());
        QVERIFY2(tip.contains(book ? QStringLiteral("地址簿数据文件已损坏,部分联系人可能无法显示")
                                   : QStringLiteral("传真数据文件已损坏,部分传真可能无法显示")),
                 qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("下次启动时")), qPrintable(tip));
        // This session only reports the damage; nothing is set aside until the next login.
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        if (book)
            QVERIFY(listed < 400 && f.hub->GetAddressBookDB()->DamageMet());
        // Closing the session so the next login can set the damaged file aside.
        CObjMain::Release();

        f.hub = GetObjMain();
        TipRecorder again;
        f.hub->GetSubject()->Attach(&again);
        CompleteLogin(f.hub, "alice");
        f.hub->GetSubject()->Detach(&again);
        QCOMPARE(int(again.texts.size()), 1);
        QVERIFY(GbkCodec::ToUnicode(again.texts.front()).contains(file + ".damaged"));
        if (book)
        {
            QCOMPARE(ListedContacts(f.hub), f.hub->GetAddressBookDB()->GetDamage().rowsKept - 1);
            // The mended store lists at least as many contacts as the damaged one showed.
            QVERIFY(ListedContacts(f.hub) >= listed);
        }
        else if (staleIndex)
            QCOMPARE(
                int(f.hub->GetFaxInfoDB()->BoxRows<FAX_INFO_RECV>(FaxBoxCatalogue::Inbox).size()),
                400);
    }

    // A store or folder that cannot be written is named to the user at
    // login, and the sync anchors stay where they are. A store that is
    // damaged as well is named as damaged, and left as it was.
    void unwritableStoreIsReportedAtLogin_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("notSaid");
        QTest::addColumn<bool>("damaged");
        const QString faxes = QStringLiteral("新收到的传真将不会被保存");
        const QString book = QStringLiteral("地址簿的修改将不会被保存");
        for (const bool damaged : {false, true})
        {
            QTest::addRow("fax store%s", damaged ? ", damaged" : "")
                << "users/alice/Data/FaxInfo.db" << QStringList{faxes} << QStringList{book}
                << damaged;
            QTest::addRow("address book%s", damaged ? ", damaged" : "")
                << "users/alice/Data/AddressBook.db" << QStringList{book} << QStringList{faxes}
                << damaged;
        }
        QTest::newRow("Data folder")
            << "users/alice/Data" << QStringList{faxes, book} << QStringList() << false;
        QTest::newRow("received images")
            << "users/alice/ModemFile" << QStringList{faxes} << QStringList{book} << false;
    }
    void unwritableStoreIsReportedAtLogin()
    {
        QFETCH(QString, place);
        QFETCH(QStringList, said);
        QFETCH(QStringList, notSaid);
        QFETCH(bool, damaged);
        HubFixture f;
        CompleteLogin(f.hub, "alice"); // the stores are made
        // Anchor 50 is set in the first session so the test can check the unwritable second
        // session leaves it there.
        GetConfig()->SetSyncAnchor(POOL_RECV, 50);
        CObjMain::Release();
        const QString path = f.folder.FilePath(place);
        if (damaged)
            QVERIFY(DamageStoreFile(GbkCodec::PathToGbk(path), FileDamage::RandomBytes));
        // Taken after any damaging, so the last comparison shows the damaged bytes were left
        // exactly as they were.
        const QByteArray before = f.folder.ReadFile(place);
        ImmutableMark mark(path);
        if (!mark.Set())
            QSKIP("no immutable mark here (chattr needs root and a file system that has it)");
        f.hub = GetObjMain();
        TipRecorder tips;
        f.hub->GetSubject()->Attach(&tips);
        CompleteLogin(f.hub, "alice");
        f.hub->GetSubject()->Detach(&tips);
        // (a store in a folder it cannot write to may fail to open as well,
        // which has its own message)
        QVERIFY(!tips.texts.empty());
        // The unwritable report is expected as the last tip; a damage report, when there is one,
        // comes first.
        const QString tip = GbkCodec::ToUnicode(tips.texts.back());
        QVERIFY2(tip.contains(place), qPrintable(tip));
        for (const QString& text : said)
            QVERIFY2(tip.contains(text), qPrintable(tip));
        for (const QString& text : notSaid)
            QVERIFY2(!tip.contains(text), qPrintable(tip));
        QCOMPARE(GetConfig()->GetSyncAnchor(POOL_RECV), 50);
        if (!damaged)
            return;
        const QString told = GbkCodec::ToUnicode(tips.texts.front());
        QVERIFY2(told.contains(QStringLiteral("数据文件已损坏:") + path) &&
                     told.contains(QStringLiteral("它无法写入,因此保持原样")),
                 qPrintable(told));
        QVERIFY(!QFileInfo::exists(path + ".damaged"));
        QCOMPARE(f.folder.ReadFile(place), before);
    }

    // Each box's position lives in the fax store. user.xml's (70, 71, 72
    // here) is read only for a store without a record of its own: one with
    // rows comes from an older client and keeps it, a new or empty one
    // syncs from the start. A store's own record always stands, and user.xml
    // is never written.
    void storeBehindTheSettingsSyncsFromTheStore_data()
    {
        QTest::addColumn<bool>("deleteStore");
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<int>("recorded"); // -1: no record
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("logged");
        QTest::newRow("new store") << true << false << -1 << 0 << "";
        QTest::newRow("empty store") << false << false << -1 << 0 << "";
        QTest::newRow("store behind user.xml") << false << true << 40 << 40 << "";
        QTest::newRow("store level with it") << false << true << 70 << 70 << "";
        QTest::newRow("older store without the record")
            << false << true << -1 << 70 << "the sync position 70 of the settings moved";
        QTest::newRow("synced box with no faxes") << false << false << 70 << 70 << "";
    }
    void storeBehindTheSettingsSyncsFromTheStore()
    {
        QFETCH(bool, deleteStore);
        QFETCH(bool, withRow);
        QFETCH(int, recorded);
        QFETCH(int, expected);
        QFETCH(QString, logged);
        HubFixture f;
        CompleteLogin(f.hub, "alice");
        CObjFaxInfoDB* store = f.hub->GetFaxInfoDB();
        if (withRow)
        {
            FAX_INFO_SEND row;
            row.fax_seq_id = 9;
            QVERIFY(store->InsertSendPool(row));
        }
        // Every anchor row is deleted, including any written at the first login, so only the
        // values recorded below are in the store.
        QVERIFY(store->ExecSql("DELETE FROM tb_SyncAnchor"));
        for (int kind = 0; kind < 3; ++kind)
        {
            GetConfig()->SetSyncAnchor(kind, 70 + kind);
            if (recorded >= 0)
                QVERIFY(store->SetSyncAnchor(kind, uint32_t(recorded + kind)));
        }
        CObjMain::Release();
        if (deleteStore)
            QVERIFY(
                QFile::remove(f.folder.FilePath(QStringLiteral("users/alice/Data/FaxInfo.db"))));

        // Second session over the same folder; the deleted store, if any, is made anew at this
        // login.
        f.hub = GetObjMain();
        CompleteLogin(f.hub, "alice");
        for (int kind = 0; kind < 3; ++kind)
        {
            QCOMPARE(GetConfig()->GetSyncAnchor(kind), 70 + kind);
            uint32_t kept = 0;
            QVERIFY(f.hub->GetFaxInfoDB()->GetSyncAnchor(kind, &kept));
            // Worked case: the older store without a record gets the settings' value, so kind 2
            // reads 72; an expected 0 means every kind starts at 0.
            QCOMPARE(int(kept), expected == 0 ? 0 : expected + kind);
        }
        const QString log = QString::fromUtf8(f.folder.ReadFile(QStringLiteral("Data/Run.txt")));
        if (logged.isEmpty())
            QVERIFY(!log.contains(QStringLiteral("moved into the fax store")));
        else
            QVERIFY2(log.contains(logged), qPrintable(log));
    }

    // The user's folders are the owner's alone: made so, and those an older
    // version left open are narrowed when the program starts; the stores
    // and the settings file are made owner-only too.
    void userFilesArePrivate()
    {
        TempProgramFolder folder;
        QVERIFY(folder.WriteFile(QStringLiteral("users/bob/ModemFile/1.tif"), "II*"));
        QVERIFY(folder.WriteFile(QStringLiteral("users/bob/Data/user.xml"), "<Root/>"));
        // In Qt's permission flags 0x6644 is read-write for owner and user and read-only for group
        // and others, mode 0644 on disk before start-up narrows it.
        QFile::setPermissions(folder.FilePath(QStringLiteral("users/bob/ModemFile/1.tif")),
                              QFileDevice::Permissions(0x6644));
        for (const char* dir : {"users/bob", "users/bob/ModemFile", "users/bob/Data"})
            QVERIFY(::chmod(QFile::encodeName(folder.FilePath(QLatin1String(dir))).constData(),
                            0755) == 0);
        // Declared after the folder, so the hub is released before the folder goes, even when a
        // QCOMPARE returns early.
        struct Release
        {
            ~Release() { CObjMain::Release(); }
        } release;
        // No HubFixture here, so no recorder is attached; start-up alone must narrow the older
        // folders and files.
        CObjMain* hub = GetObjMain(); // start-up
        QCOMPARE(ModeOf(folder.FilePath(QStringLiteral("users/bob"))), 0700);
        QCOMPARE(ModeOf(folder.FilePath(QStringLiteral("users/bob/ModemFile"))), 0700);
        QCOMPARE(ModeOf(folder.FilePath(QStringLiteral("users/bob/ModemFile/1.tif"))), 0600);
        QCOMPARE(ModeOf(folder.FilePath(QStringLiteral("users/bob/Data/user.xml"))), 0600);

        CompleteLogin(hub, "carol"); // a new user: folders and stores made now
        GetConfig()->SetSyncAnchor(POOL_RECV, 3);
        for (const char* path : {"users/carol", "users/carol/Data", "users/carol/SendFile"})
            QCOMPARE(ModeOf(folder.FilePath(QLatin1String(path))), 0700);
        for (const char* path : {"users/carol/Data/FaxInfo.db", "users/carol/Data/AddressBook.db",
                                 "users/carol/user.xml"})
            QCOMPARE(ModeOf(folder.FilePath(QLatin1String(path))), 0600);
    }

    void olderWaitingFaxesMoveInOnceTheStoresAreOpen()
    {
        HubFixture f;
        QCOMPARE(f.hub->ImportOldLocalFaxes(), 0); // no store yet: nothing happens
        CompleteLogin(f.hub, "alice");
        // One 348-byte record of the older index: id 10, flags 2 (waiting to send).
        QByteArray record(348, '\0');
        record[0] = 10;
        record[28] = 2;
        QVERIFY(f.folder.WriteFile(QStringLiteral("users/alice/UserFax.index"), record));
        QVERIFY(f.folder.WriteFile(QStringLiteral("users/alice/Expand0.xml"),
                                   "<Root><I Seq=\"10\"><People/></I></Root>"));
        QCOMPARE(f.hub->ImportOldLocalFaxes(), 1);
        QCOMPARE(f.hub->GetFaxInfoDB()->QueryInt("SELECT count(*) FROM tb_CreatePool"), 1);
    }

    // A password typed now is digested whatever its length; only a digest
    // kept from the settings goes as it stands.
    void loginQueuesOneTaskAndDigestsPlainPasswords_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("savedDigest");
        QTest::addColumn<bool>("digested");
        QTest::newRow("plain") << QByteArray("secret") << false << true;
        QTest::newRow("saved digest") << QByteArray(32, 'A') << true << false;
        QTest::newRow("typed 32 characters") << QByteArray(32, 'A') << false << true;
        QTest::newRow("31 characters") << QByteArray(31, 'A') << false << true;
    }
    void loginQueuesOneTaskAndDigestsPlainPasswords()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, savedDigest);
        QFETCH(bool, digested);
        HubFixture f;
        std::vector<MadeTask> made;
        CObjMain::TaskMakers makers;
        // The login maker is replaced so the test captures the arguments it is called with, and
        // the queued task is a harmless ProbeTask.
        makers.login =
            [&](const std::string& account, const std::string& digest, const std::string& version)
        {
            made.push_back({account, digest, version});
            return new ProbeTask(TASK_LOGIN);
        };
        f.hub->SetTaskMakers(makers);
        // The third argument says whether the password is a digest kept from the settings; only
        // then does the hub pass it without hashing.
        f.hub->GetCurrentUser()->Login("alice", password.toStdString(), savedDigest);
        f.hub->Login("alice", password.toStdString());
        QCOMPARE(made.size(), size_t(1));
        QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_LOGIN), 1);
        const std::string expected =
            digested ? HashPassword(password.constData()) : password.toStdString();
        QCOMPARE(made[0].digest, expected);
        QCOMPARE(made[0].version, CLIENT_VERSION_TEXT);
    }

    void modifyPassNeedsBothPasswords_data()
    {
        QTest::addColumn<QString>("oldPass");
        QTest::addColumn<QString>("newPass");
        QTest::addColumn<int>("queued");
        QTest::newRow("both") << "old"
                              << "new" << 1;
        QTest::newRow("no old") << ""
                                << "new" << 0;
        QTest::newRow("no new") << "old"
                                << "" << 0;
    }
    void modifyPassNeedsBothPasswords()
    {
        QFETCH(QString, oldPass);
        QFETCH(QString, newPass);
        QFETCH(int, queued);
        HubFixture f;
        CObjMain::TaskMakers makers;
        makers.modifyPass = [](const std::string&, const std::string&)
        { return new ProbeTask(TASK_MODIFY_PASS); };
        makers.downloadFax = [](int32_t, int32_t) { return new ProbeTask(TASK_DOWNLOAD_FAX); };
        f.hub->SetTaskMakers(makers);
        f.hub->ModifyPass(oldPass.toStdString(), newPass.toStdString());
        QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_MODIFY_PASS), queued);
        QVERIFY(f.hub->AddDownloadFaxTask(7, 1));
        QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_DOWNLOAD_FAX), 1);
    }

    void downloadsOnlyWhatTheServerGave_data()
    {
        QTest::addColumn<int>("pool");
        QTest::addColumn<uint>("id");
        QTest::addColumn<bool>("asked");
        QTest::newRow("received fax of the server") << int(POOL_RECV) << 1017u << true;
        QTest::newRow("modem fax not uploaded yet")
            << int(POOL_RECV) << uint(CObjFaxInfoDB::kSetAsideFirst) << false;
        QTest::newRow("sent fax of the server") << int(POOL_SEND) << 3001u << true;
        QTest::newRow("sent fax set aside")
            << int(POOL_SEND) << uint(CObjFaxInfoDB::kSetAsideFirst) << false;
        QTest::newRow("fax sent through the modem")
            << int(POOL_SEND) << uint(CObjFaxInfoDB::kLocalSendFirst) << false;
        QTest::newRow("converted image")
            << int(POOL_COV) << uint(CObjFaxInfoDB::kSetAsideFirst) << true;
    }
    // The server is asked for no image of a fax under an id it never gave:
    // it would answer with another fax's, or none.
    void downloadsOnlyWhatTheServerGave()
    {
        QFETCH(int, pool);
        QFETCH(uint, id);
        QFETCH(bool, asked);
        HubFixture f;
        CObjMain::TaskMakers makers;
        makers.downloadFax = [](int32_t, int32_t) { return new ProbeTask(TASK_DOWNLOAD_FAX); };
        f.hub->SetTaskMakers(makers);
        // The result tells whether the task was queued; a refused id queues nothing and returns
        // false.
        QCOMPARE(f.hub->AddDownloadFaxTask(int32_t(id), pool), asked);
        QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_DOWNLOAD_FAX), asked ? 1 : 0);
    }

    void refusedTaskIsDeletedAndReportedFalse()
    {
        HubFixture f;
        // The pool is filled to kMaxTasks so the next task is refused.
        for (int i = 0; i < CobjTaskPool::kMaxTasks; ++i)
            QVERIFY(f.hub->AddTask(new ProbeTask(TASK_GET_FAX_LIST)));
        bool destroyed = false;
        auto* refused = new ProbeTask(TASK_GET_BALANCE);
        refused->onDestroy = [&] { destroyed = true; };
        // A refused task is deleted by AddTask, seen here through onDestroy.
        QVERIFY(!f.hub->AddTask(refused));
        QVERIFY(destroyed);
    }

    void selfTestResultChoosesWhoConverts_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("serverConverts");
        QTest::newRow("converted") << 0 << 0;
        QTest::newRow("failed") << 17 << 1;
    }
    void selfTestResultChoosesWhoConverts()
    {
        QFETCH(int, result);
        QFETCH(int, serverConverts);
        HubFixture f;
        // The setting starts at the opposite value so the message's effect is visible: result 17
        // turns 0 into 1, result 0 turns 1 into 0.
        GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, 1 - serverConverts);
        f.hub->GetMsgPool()->Push(new CMsgConvertDoc(result));
        // Dispatches the one pushed message, which stores the choice in memory and in Config.xml.
        f.hub->GetMsgPool()->DispatchOne();
        QCOMPARE(CObjConfig::GetInt(CONFIG_ATTA_SERVER_CONVERT, -1), serverConverts);
        CXmlDoc saved;
        QVERIFY(saved.XmlLoadFile(f.folder.AppDir() + FILE_CONFIG));
        QVERIFY(
            f.folder.ReadFile(QStringLiteral("Config.xml"))
                .contains(QByteArray("attaServerConvert=\"") + QByteArray::number(serverConverts)));
    }

    void modemStatusBecomesADeviceEvent()
    {
        HubFixture f;
        f.hub->GetMsgPool()->Push(new CMsgModemMessage(Gbk("振铃"), true));
        f.hub->GetMsgPool()->Push(new CMsgModemMessage("idle", false));
        f.hub->GetMsgPool()->DispatchOne();
        f.hub->GetMsgPool()->DispatchOne();
        // Two messages dispatched in push order give two device events with text and ringing flag
        // in the same order.
        QCOMPARE(f.events.modemTexts, (std::vector<std::string>{Gbk("振铃"), "idle"}));
        QCOMPARE(f.events.ringing, (std::vector<bool>{true, false}));
    }

    // A fax the modem received before anyone logged in waits in the pool
    // (other messages pass it); once the user's store is open it is stored
    // in arrival order, its upload queued, and announced.
    void modemFaxWaitsForTheUsersStore()
    {
        HubFixture f;
        std::vector<uint32_t> uploads;
        CObjMain::TaskMakers makers;
        makers.uploadModemFax = [&](uint32_t id)
        {
            uploads.push_back(id);
            return new ProbeTask(TASK_SEND_FAX);
        };
        f.hub->SetTaskMakers(makers);
        CObjMsgPool* pool = f.hub->GetMsgPool();
        pool->Push(new CMsgModemFax(ModemFax(99950000)));
        pool->Push(new CMsgModemMessage("ready", false));
        pool->Push(new CMsgModemFax(ModemFax(99950001)));
        // Three dispatches: the status passes, the two faxes go back to wait, so two messages
        // remain.
        for (int i = 0; i < 3; ++i)
            pool->DispatchOne();
        QCOMPARE(f.events.Count(XEVENT_MODEM_NEWFAX), 0);
        QCOMPARE(f.events.modemTexts.size(), size_t(1)); // the status passed
        QCOMPARE(pool->Count(), 2);

        CompleteLogin(f.hub, "alice");
        QVERIFY(f.hub->GetFaxInfoDB());
        QVERIFY(f.hub->GetAddressBookDB());
        QVERIFY(
            QFile::exists(f.folder.FilePath(QStringLiteral("users/alice/Data/AddressBook.db"))));
        QVERIFY(QFile::exists(f.folder.FilePath(QStringLiteral("users/alice/Data/FaxInfo.db"))));
        // Each dispatch now takes one waiting fax in arrival order: stored, its upload made with
        // its id, and announced.
        pool->DispatchOne();
        QCOMPARE(uploads, (std::vector<uint32_t>{99950000}));
        pool->DispatchOne();
        QCOMPARE(uploads, (std::vector<uint32_t>{99950000, 99950001}));
        QCOMPARE(f.events.Count(XEVENT_MODEM_NEWFAX), 2);
        FAX_INFO_RECV stored;
        QVERIFY(f.hub->GetFaxInfoDB()->SelectRecvPool(99950001, &stored));
        QCOMPARE(stored.caller, std::string("01088886666"));
        QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_SEND_FAX), 2);
    }

    // A fax the store refuses (its id is taken) is not uploaded; the news
    // goes out all the same.
    void refusedModemFaxIsNotUploaded()
    {
        HubFixture f;
        int uploads = 0;
        CObjMain::TaskMakers makers;
        makers.uploadModemFax = [&](uint32_t)
        {
            ++uploads;
            return new ProbeTask(TASK_SEND_FAX);
        };
        f.hub->SetTaskMakers(makers);
        CompleteLogin(f.hub, "alice");
        // The id is taken before the modem fax arrives, so the store refuses it.
        QVERIFY(f.hub->GetFaxInfoDB()->InsertRecvPool(ModemFax(99950000)));
        f.hub->GetMsgPool()->Push(new CMsgModemFax(ModemFax(99950000)));
        f.hub->GetMsgPool()->Push(nullptr);
        f.hub->GetMsgPool()->DispatchOne();
        f.hub->GetMsgPool()->DispatchOne();
        QCOMPARE(uploads, 0);
        // The news event goes out although nothing is uploaded.
        QCOMPARE(f.events.Count(XEVENT_MODEM_NEWFAX), 1);
    }

    // The modem thread numbers its faxes through the hub: nothing before
    // login, then consecutive numbers of the reserved range, also while the
    // GUI thread works with the store.
    void modemFaxNumbersComeFromTheHub()
    {
        HubFixture f;
        // 0 is returned while no user is logged in.
        QCOMPARE(f.hub->NewRecvSeq(), 0u);
        CompleteLogin(f.hub, "alice");
        std::vector<uint32_t> numbers;
        std::thread modem(
            [&]
            {
                for (int i = 0; i < 20; ++i)
                    numbers.push_back(GetObjMain()->NewRecvSeq());
            });
        // The window's thread writes rows under other ids while the modem thread takes numbers.
        for (int i = 0; i < 20; ++i)
            f.hub->GetFaxInfoDB()->InsertRecvPool(ModemFax(1000 + i));
        modem.join();
        QCOMPARE(numbers.front(), 99950000u);
        // Twenty numbers from 99950000 end at 99950019, so none were skipped or repeated.
        QCOMPARE(numbers.back(), 99950019u);
    }

    void modemReceiverStartsFromTheSettings()
    {
        FakeReceiver receiver;
        g_receiver = &receiver;
        g_freed = 0;
        // The access is set before the hub exists, since start-up is what asks for the receiver.
        ModemReceiverAccess access;
        access.instance = [](CObjMain&) { return static_cast<IModemReceiver*>(g_receiver); };
        access.freeInstance = [] { ++g_freed; };
        SetModemReceiverAccess(access);
        {
            TempProgramFolder folder;
            QVERIFY(folder.WriteFile(
                QStringLiteral("Config.xml"),
                "<Config><System RecvModemFax=\"1\" IsAutoRecv=\"1\" RingNumber=\"4\" "
                "UsbCom=\"ttyACM0\"/></Config>"));
            CObjMain* hub = GetObjMain();
            QVERIFY(hub);
            // Release hands the receiver back through freeInstance once.
            CObjMain::Release();
            QCOMPARE(receiver.starts, 1);
            QCOMPARE(receiver.started.strPort, std::string("ttyACM0"));
            // The fax file is Modem.tiff in the program folder.
            QCOMPARE(receiver.started.strFaxFile, folder.AppDir() + "Modem.tiff");
            QCOMPARE(receiver.ringNumber, 4);
            QVERIFY(receiver.autoAnswer);
            QCOMPARE(g_freed, 1);
        }
        // Cleared so later hubs do not reach the fake, which is gone when this function returns.
        SetModemReceiverAccess(ModemReceiverAccess());
    }

    // ---- feedback queue

    void firstReportCreatesTheQueue()
    {
        HubFixture f;
        f.clock.Set(1367906602000LL); // 2013-05-07 14:03:22 in China
        CObjCurrentUser* user = f.hub->GetCurrentUser();
        user->SetAccount("alice");
        f.hub->AddFeedback(Gbk("任务池已满"));
        const QByteArray file = f.folder.ReadFile(QStringLiteral("Data/FeedBack.xml"));
        QVERIFY(file.startsWith("\xEF\xBB\xBF"));
        std::string cont;
        // The id is the fake clock in seconds: 1367906602000 ms gives 1367906602.
        QCOMPARE(f.hub->GetFirstFeedback(cont), 1367906602);
        // The report is the stamp, the version tag, the account and the text, separated by " #"
        // and ended by CRLF.
        QCOMPARE(cont, "130507 14:03:22 #Marovia9.2 #alice #" + Gbk("任务池已满") + "\r\n");
    }

    void reportWithoutAccountKeepsBothSeparators()
    {
        HubFixture f;
        f.clock.Set(1367906602000LL);
        f.hub->AddFeedback("");
        std::string cont;
        QVERIFY(f.hub->GetFirstFeedback(cont) != 0);
        // With no account and no text both separators remain, leaving "# #" and an empty text.
        QCOMPARE(cont, std::string("130507 14:03:22 #Marovia9.2 # #\r\n"));
        f.hub->SaveFeedback(""); // an empty line is not a report
        // The only report is removed by its id.
        f.hub->DeleteFeedback(1367906602);
        QCOMPARE(f.hub->GetFirstFeedback(cont), 0);
    }

    void reportsOfOneSecondLeaveInOrder()
    {
        HubFixture f;
        for (const char* text : {"one", "two", "three"})
            f.hub->SaveFeedback(text);
        for (const char* text : {"one", "two", "three"})
        {
            std::string cont;
            // All three share the fake clock's one second, so they have the same id; each call
            // returns the oldest and the delete removes only that one.
            const int id = f.hub->GetFirstFeedback(cont);
            QCOMPARE(id, int(f.clock.NowMs() / 1000));
            QCOMPARE(cont, std::string(text));
            f.hub->DeleteFeedback(id);
        }
        std::string cont = "untouched";
        QCOMPARE(f.hub->GetFirstFeedback(cont), 0);
        // An empty queue returns 0 and leaves the passed string as it was.
        QCOMPARE(cont, std::string("untouched"));
    }

    void deletingAnUnknownIdLeavesTheFileAlone()
    {
        HubFixture f;
        f.hub->SaveFeedback("kept");
        const QByteArray before = f.folder.ReadFile(QStringLiteral("Data/FeedBack.xml"));
        const QDateTime stamp =
            QFileInfo(f.folder.FilePath(QStringLiteral("Data/FeedBack.xml"))).lastModified();
        // The wait gives a rewrite time to change the modification stamp.
        QTest::qWait(20);
        f.hub->DeleteFeedback(12345);
        QCOMPARE(f.folder.ReadFile(QStringLiteral("Data/FeedBack.xml")), before);
        QCOMPARE(QFileInfo(f.folder.FilePath(QStringLiteral("Data/FeedBack.xml"))).lastModified(),
                 stamp);
    }

    // A queue larger than 1 MiB whose first MiB ends inside a Chinese
    // character still reads whole: no report is lost when the next comes.
    void largeQueueKeepsEveryReport()
    {
        HubFixture f;
        const QByteArray text = QStringLiteral("传真发送失败，请检查号码后重试").toUtf8();
        QByteArray file;
        int queued = 0;
        // Each shift pushes the later bytes one further along, until the byte at 1 MiB falls
        // inside a character.
        for (int shift = 0; shift < 80; ++shift)
        {
            file = "\xEF\xBB\xBF<Root><Feedback>";
            file += "<I id=\"1\" cont=\"" + QByteArray(shift, 'x') + "\"/>";
            for (queued = 1; file.size() < 1100 * 1024; ++queued)
                file += "<I id=\"2\" cont=\"" + text + QByteArray::number(queued) + "\"/>";
            file += "</Feedback></Root>";
            // A byte whose top two bits are 10 is a UTF-8 continuation byte, so the first MiB ends
            // in the middle of a character.
            if ((uchar(file[1024 * 1024]) & 0xC0) == 0x80)
                break; // the first MiB ends inside a character
        }
        QVERIFY((uchar(file[1024 * 1024]) & 0xC0) == 0x80);
        QVERIFY(f.folder.WriteFile(QStringLiteral("Data/FeedBack.xml"), file));

        f.hub->SaveFeedback("last");
        CXmlDoc doc;
        QVERIFY(doc.XmlLoadFile(f.folder.AppDir() + FILE_FEEDBACK));
        QVERIFY(doc.XmlFindPath("Root.Feedback"));
        int count = 0;
        std::string last;
        while (doc.FindChildElem("I"))
        {
            last = doc.GetChildAttrib("cont");
            ++count;
        }
        // queued reports from the file plus the one saved now.
        QCOMPARE(count, queued + 1);
        QCOMPARE(last, std::string("last"));
        std::string first;
        QCOMPARE(f.hub->GetFirstFeedback(first), 1);
        f.hub->DeleteFeedback(1);
        QCOMPARE(f.hub->GetFirstFeedback(first), 2);
        // After id 1 is removed, the oldest is the first id 2 report, whose text is the sentence
        // with number 1, read back in GBK.
        QCOMPARE(first, GbkCodec::FromUnicode(QString::fromUtf8(text)) + "1");
    }

    // A queue that does not read is moved aside whole; the new queue holds
    // the report about the move and the new report.
    void brokenQueueIsKeptAside()
    {
        HubFixture f;
        QVERIFY(f.folder.WriteFile(QStringLiteral("Data/FeedBack.xml"), "<Root><Feedback><I"));
        // The broken file is moved aside before the new report is written.
        f.hub->SaveFeedback("fresh");
        QCOMPARE(f.folder.ReadFile(QStringLiteral("Data/FeedBack.xml.broken")),
                 QByteArray("<Root><Feedback><I"));
        CXmlDoc doc;
        QVERIFY(doc.XmlLoadFile(f.folder.AppDir() + FILE_FEEDBACK));
        QVERIFY(doc.XmlFindPath("Root.Feedback"));
        std::vector<std::string> reports;
        while (doc.FindChildElem("I"))
            reports.push_back(doc.GetChildAttrib("cont"));
        QCOMPARE(reports.size(), size_t(2));
        QVERIFY(reports[0].find("FeedBack.xml.broken") != std::string::npos);
        QCOMPARE(reports[1], std::string("fresh"));
    }

    // Warnings from the modem thread and reports from the GUI thread at the
    // same time: every one is queued once.
    void twoThreadsQueueEveryReport()
    {
        HubFixture f;
        constexpr int kEach = 150;
        std::thread modem(
            []
            {
                for (int i = 0; i < kEach; ++i)
                    WriteLog(1, "modem %d", i);
            });
        for (int i = 0; i < kEach; ++i)
            f.hub->AddFeedback("gui " + std::to_string(i));
        modem.join();
        CXmlDoc doc;
        QVERIFY(doc.XmlLoadFile(f.folder.AppDir() + FILE_FEEDBACK));
        QVERIFY(doc.XmlFindPath("Root.Feedback"));
        QSet<QString> seen;
        while (doc.FindChildElem("I"))
        {
            const QString cont = QString::fromStdString(doc.GetChildAttrib("cont"));
            // The text after the third '#' is the report itself: in "stamp #tag #account #gui
            // 0\r\n" it is "gui 0\r\n", trimmed to "gui 0".
            seen.insert(cont.section(QLatin1Char('#'), 3).trimmed());
        }
        // 300 distinct texts show that no report from either thread was lost.
        QCOMPARE(seen.size(), 2 * kEach);
        QVERIFY(seen.contains(QStringLiteral("modem 149")));
        QVERIFY(seen.contains(QStringLiteral("gui 0")));
    }

    // An answer is delivered only to a running task of the kind that took
    // the reference, whatever id the reference names.
    void routingNeedsTheTypeOfTheReference_data()
    {
        QTest::addColumn<int>("referenceType");
        QTest::addColumn<bool>("reached");
        QTest::newRow("same kind") << int(TASK_GET_BALANCE) << true;
        QTest::newRow("another kind") << int(TASK_GET_FAX_LIST) << false;
    }
    void routingNeedsTheTypeOfTheReference()
    {
        QFETCH(int, referenceType);
        QFETCH(bool, reached);
        HubFixture f;
        auto* task = new ProbeTask(TASK_GET_BALANCE);
        QVERIFY(f.hub->AddTask(task));
        // The reference is taken by hand under the chosen type and the task's uid.
        task->SetRunning(true); // no connection here to start it
        const int ref = f.hub->GetCallRef()->GetCallRef(referenceType, task->GetUID());
        QCOMPARE(f.hub->FindTaskByCallRef(ref) == task, reached);
    }

    // A reconnect empties the queue but keeps fresh copies of the tasks that
    // are redone (in queue order, over several reconnects), silently; the
    // copies are queued again once asked for, and deleted at exit otherwise.
    void reconnectKeepsTheTasksThatAreRedone()
    {
        HubFixture f;
        std::vector<int> copied;
        CobjTaskPool* pool = f.hub->GetTaskPool();
        f.hub->AddTask(new RetriedTask(1, &copied));
        f.hub->AddTask(new ProbeTask(TASK_GET_FAX_LIST));
        f.hub->AddTask(new RetriedTask(3, &copied));
        // The list task is dropped, the two retried tasks leave copies in queue order, and no
        // task-end events are sent.
        f.hub->ClearTasksKeepingSends();
        QCOMPARE(copied, (std::vector<int>{1, 3}));
        QCOMPARE(pool->GetTaskCount(), 0);
        QCOMPARE(f.hub->GetKeptTaskCount(), 2);
        QVERIFY(f.events.endedTypes.empty());

        f.hub->AddTask(new ProbeTask(TASK_LOGIN)); // the new login, dropped again
        f.hub->AddTask(new RetriedTask(4, &copied));
        // Only the new retried task is copied; the login is dropped again.
        f.hub->ClearTasksKeepingSends();
        QCOMPARE(f.hub->GetKeptTaskCount(), 3);
        QCOMPARE(pool->GetTaskCount(), 0);

        f.hub->AddTask(new ProbeTask(TASK_LOGIN));
        // All three copies return behind the queued login, in the order they were kept.
        QCOMPARE(f.hub->RequeueKeptTasks(), 3);
        QCOMPARE(f.hub->GetKeptTaskCount(), 0);
        QCOMPARE(pool->GetTypeCount(TASK_SEND_FAX), 3);
        QCOMPARE(QueuedSources(pool), (std::vector<int>{1, 3, 4}));
        QCOMPARE(pool->GetFirstTask()->GetType(), int(TASK_LOGIN));
        // The kept list is empty now, so nothing is queued.
        QCOMPARE(f.hub->RequeueKeptTasks(), 0);

        // The three requeued tasks are copied again and stay kept until the hub is released.
        f.hub->ClearTasksKeepingSends(); // kept until exit: deleted with the hub
        QCOMPARE(f.hub->GetKeptTaskCount(), 3);
    }

    // Tasks still queued at exit are deleted while the subject, the log and
    // the stores are there for their destructors.
    void tasksLeftAtExitMayStillPostAndLog()
    {
        TempProgramFolder folder;
        CObjMain* hub = GetObjMain();
        auto* task = new ProbeTask(TASK_GET_FAX_LIST);
        bool ran = false;
        task->onDestroy = [&]
        {
            XGetFaxListEvent done(0);
            GetObjMain()->Notify(&done);
            WriteLog(1, "task gone");
            ran = true;
        };
        // Queued but never started, so it is still in the pool at release.
        hub->AddTask(task);
        // The destructor's notify and log calls must find the hub's subject and log still there.
        CObjMain::Release();
        QVERIFY(ran);
        QVERIFY(folder.ReadFile(QStringLiteral("Data/Run.txt")).contains("task gone"));
    }
};

// QTEST_GUILESS_MAIN provides the event loop that QTRY_COMPARE_WITH_TIMEOUT runs while waiting.
QTEST_GUILESS_MAIN(TestCObjMain)
#include "TestCObjMain.moc"
