/*
 * Tests the CObjConfig singleton against a new temporary program folder in each test. Instance
 * either loads Config.xml or writes a skeleton. The static getters fall back when no instance or
 * item exists, and Save and Release write the items back. A file that does not read is renamed
 * aside before a new one starts. Saved login accounts, server parameters read from a separate
 * file, and sync anchors kept in a per-user user.xml are also covered; the anchors need a
 * FakeUserHost with someone logged in. fork and a second thread check that a killed save or two
 * writers lose nothing.
 */
#include "CObjConfig.h"
#include "CXmlDoc.h"
#include "CXmlSettingsFile.h"
#include "FakeUserHost.h"
#include "FeedbackRecorder.h"
#include "TempProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// 简洁经典 (a skin name) in GBK.
const std::string kGbkSkin("\xBC\xF2\xBD\xE0\xBE\xAD\xB5\xE4");
// 32 upper-case hex characters, the form GetMD5Upper returns, used as the stored password of saved
// accounts.
const std::string kDigest = "0123456789ABCDEF0123456789ABCDEF";

// Collects the tag names of all child elements under the dotted path, in file order. A file that
// does not load or a path that is absent gives an empty list, so the comparison fails instead of
// the test crashing.
std::vector<std::string> ChildNames(const std::string& file, const std::string& path)
{
    std::vector<std::string> names;
    CXmlDoc doc;
    if (!doc.XmlLoadFile(file) || !doc.XmlFindPath(path))
        return names;
    while (doc.FindChildElem())
        names.push_back(doc.GetChildTagName());
    return names;
}

// Lists names in the order GetSavedUsers returns them. Reading that list can itself trim the file,
// as savedAccountsNewestFirstAtMostFifteen shows.
std::vector<std::string> SavedNames()
{
    std::vector<std::string> names;
    for (const StuLoginUser& user : GetConfig()->GetSavedUsers())
        names.push_back(user.Name);
    return names;
}

// Installed as the hook before the rename in the forked child. _exit ends the process at once,
// without atexit handlers or destructors, so the save stops right after its temporary file is
// written.
void ExitAtOnce()
{
    _exit(0);
}
} // namespace

class TestCObjConfig : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartWritesSkeleton();
    void loadsItemsFromFile_data();
    void loadsItemsFromFile();
    void missingSystemLeavesItemsAbsent();
    void saveWritesEveryItemAndKeepsTheRest();
    void releaseSavesAndDropsValues();
    void brokenFileIsKeptAside();
    void paddedFileIsKeptAsideUnread();
    void otherRootIsKeptAside();
    void brokenFileThatCannotMoveIsLeftAlone();
    void killBetweenWriteAndRenameKeepsOldFile();

    void savedAccountsNewestFirstAtMostFifteen();
    void savingKnownAccountMovesItFirst();
    void removeSavedAccount();

    void serverParameters();

    void syncAnchorsLiveInUserFile();
    void unknownAnchorKind();
    void noUserFolderNoUserFile();
    void brokenUserFileIsKeptAside();
    void userFileSharedByTwoThreads();

private:
    // Recreated by init for each test; it holds the directory that CObjConfig uses as its
    // application folder.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::string ConfigFile() const { return m_folder->AppDir() + "Config.xml"; }
};

void TestCObjConfig::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    QVERIFY(m_folder->IsValid());
}

void TestCObjConfig::cleanup()
{
    // Release comes first, while the folder still exists, because Release saves into it.
    CObjConfig::Release();
    m_folder.reset();
}

void TestCObjConfig::firstStartWritesSkeleton()
{
    // With umask 022 a new file would normally be 0644, so the check below for 0600 shows the code
    // sets the mode itself.
    const mode_t old = umask(022);
    CObjConfig::Instance();
    umask(old);
    QCOMPARE(ChildNames(ConfigFile(), "Config"),
             (std::vector<std::string>{"UserLogin", "System", "NetWork"}));
    QVERIFY(m_folder->ReadFile("Config.xml").startsWith("\xEF\xBB\xBF"));
    struct stat st;
    QCOMPARE(stat(ConfigFile().c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    // Before any save the ring number reads 0, but after a save and reload it reads 2: a stored 0
    // is turned into 2 on load, as the loadsItemsFromFile rows show.
    QCOMPARE(CObjConfig::GetInt(CONFIG_RING_NUMBER, 0), 0);
    QVERIFY(GetConfig()->Save());
    CObjConfig::Release();
    CObjConfig::Instance();
    QCOMPARE(CObjConfig::GetInt(CONFIG_RING_NUMBER, 0), 2);
    // This reads 0, not the default 9, so the save wrote CheckTime even though its value was zero.
    QCOMPARE(CObjConfig::GetInt(CONFIG_CHECK_TIME, 9), 0);
}

void TestCObjConfig::loadsItemsFromFile_data()
{
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::newRow("check time") << QByteArray("CheckTime=\"15\"") << int(CONFIG_CHECK_TIME) << 15;
    QTest::newRow("ring number 0 becomes 2")
        << QByteArray("RingNumber=\"0\"") << int(CONFIG_RING_NUMBER) << 2;
    QTest::newRow("ring number missing becomes 2")
        << QByteArray("") << int(CONFIG_RING_NUMBER) << 2;
    QTest::newRow("ring number 4")
        << QByteArray("RingNumber=\"4\"") << int(CONFIG_RING_NUMBER) << 4;
    // Flags read as 1 only for the exact text "1"; "true" and "2" both give 0.
    QTest::newRow("flag exactly 1") << QByteArray("AutoRun=\"1\"") << int(CONFIG_AUTO_RUN) << 1;
    QTest::newRow("flag true is false")
        << QByteArray("AutoRun=\"true\"") << int(CONFIG_AUTO_RUN) << 0;
    QTest::newRow("flag 2 is false")
        << QByteArray("RecvModemFax=\"2\"") << int(CONFIG_RECV_MODEM_FAX) << 0;
    QTest::newRow("missing attribute is 0") << QByteArray("") << int(CONFIG_SEC_RECV) << 0;
    QTest::newRow("not a number is 0") << QByteArray("SecSend=\"x\"") << int(CONFIG_SEC_SEND) << 0;
    QTest::newRow("server converts")
        << QByteArray("attaServerConvert=\"1\"") << int(CONFIG_ATTA_SERVER_CONVERT) << 1;
}

void TestCObjConfig::loadsItemsFromFile()
{
    QFETCH(QByteArray, system);
    QFETCH(int, id);
    QFETCH(int, value);
    // Every row has the same surroundings, so the fixed checks below also show that the other
    // attributes load whatever the row's attribute is.
    QVERIFY(m_folder->WriteFile("Config.xml", "<Config><UserLogin AutoLogin=\"1\"/><System " +
                                                  system +
                                                  " UsbCom=\"COM3\"/><NetWork/></Config>"));
    CObjConfig::Instance();
    QCOMPARE(CObjConfig::GetInt(id, 99), value);
    // When the System element exists, its absent items read as 0 or empty text, not as the default
    // passed in; compare missingSystemLeavesItemsAbsent.
    QCOMPARE(CObjConfig::GetInt(CONFIG_AUTO_LOGIN, 99), 1);
    QCOMPARE(CObjConfig::GetInt(CONFIG_SAVE_PASS, 99), 0);
    QCOMPARE(CObjConfig::GetString(CONFIG_USB_COM, "none"), std::string("COM3"));
    QCOMPARE(CObjConfig::GetString(CONFIG_SKINS, "none"), std::string());
}

void TestCObjConfig::missingSystemLeavesItemsAbsent()
{
    // Without a System element its items stay absent and the defaults come back, while UserLogin
    // items still load.
    QVERIFY(m_folder->WriteFile("Config.xml", "<Config><UserLogin SavePass=\"1\"/></Config>"));
    CObjConfig::Instance();
    QCOMPARE(CObjConfig::GetInt(CONFIG_CHECK_TIME, 77), 77);
    QCOMPARE(CObjConfig::GetInt(CONFIG_RING_NUMBER, 77), 77);
    QCOMPARE(CObjConfig::GetString(CONFIG_SKINS, "d"), std::string("d"));
    QCOMPARE(CObjConfig::GetInt(CONFIG_SAVE_PASS, 0), 1);
}

void TestCObjConfig::saveWritesEveryItemAndKeepsTheRest()
{
    QVERIFY(
        m_folder->WriteFile("Config.xml", "<Config><UserLogin><User Name=\"a\" Pass=\"" +
                                              QByteArray::fromStdString(kDigest) +
                                              "\"/></UserLogin><NetWork Proxy=\"p\"/></Config>"));
    // The file has no System element, so the save must create it while keeping the unknown Proxy
    // attribute and the saved user.
    CObjConfig* config = CObjConfig::Instance();
    config->SetInt(CONFIG_CHECK_TIME, 5);
    config->SetString(CONFIG_SKINS, kGbkSkin);
    config->SetInt(CONFIG_AUTO_LOGIN, 1);
    config->SetInt(CONFIG_BALANCE, 98765); // runtime only
    config->SetString(CONFIG_COMPANY_NAME, "ACME");
    QVERIFY(config->Save());

    CXmlDoc doc;
    QVERIFY(doc.XmlLoadFile(ConfigFile()));
    QVERIFY(doc.XmlFindPath("Config.System"));
    QCOMPARE(doc.GetAttrib("CheckTime"), std::string("5"));
    QCOMPARE(doc.GetAttrib("skins"), kGbkSkin);
    // Items that were never set are still written, as 0 or as empty text.
    QCOMPARE(doc.GetAttrib("RecvModemFax"), std::string("0"));
    QCOMPARE(doc.GetAttrib("UsbCom"), std::string());
    QVERIFY(doc.XmlFindPath("Config.UserLogin"));
    QCOMPARE(doc.GetAttrib("AutoLogin"), std::string("1"));
    QCOMPARE(doc.GetAttrib("SavePass"), std::string("0"));
    QVERIFY(doc.XmlFindPath("Config.NetWork"));
    QCOMPARE(doc.GetAttrib("Proxy"), std::string("p"));
    const QByteArray bytes = m_folder->ReadFile("Config.xml");
    // Neither the balance nor the company name may appear anywhere in the written bytes.
    QVERIFY(!bytes.contains("98765"));
    QVERIFY(!bytes.contains("ACME"));
    QCOMPARE(SavedNames(), std::vector<std::string>{"a"});
}

void TestCObjConfig::releaseSavesAndDropsValues()
{
    CObjConfig::Instance()->SetInt(CONFIG_SEC_RECV, 3);
    GetConfig()->SetParam("covAttaMax", "2");
    CObjConfig::Release();
    // With no instance, GetInt and GetBool return their defaults, but GetString and GetParam
    // return empty text instead of theirs.
    QCOMPARE(CObjConfig::GetInt(CONFIG_SEC_RECV, 4), 4);
    QCOMPARE(CObjConfig::GetString(CONFIG_SKINS, "d"), std::string());
    QCOMPARE(CObjConfig::GetParam("covAttaMax", "1"), std::string());
    QVERIFY(!CObjConfig::GetBool(CONFIG_AUTO_RUN, false));
    CObjConfig::Instance();
    QCOMPARE(CObjConfig::GetInt(CONFIG_SEC_RECV, 4), 3);
    // The set item survived the save made by Release, while the server parameter was held only in
    // memory.
    QCOMPARE(CObjConfig::GetParam("covAttaMax", "1"), std::string("1"));
}

void TestCObjConfig::brokenFileIsKeptAside()
{
    // The file is cut off mid-tag, and the existing .broken file forces the next free name,
    // .broken.1.
    const QByteArray broken("<Config><System CheckTime=\"9\"");
    QVERIFY(m_folder->WriteFile("Config.xml", broken));
    QVERIFY(m_folder->WriteFile("Config.xml.broken", "older"));
    FeedbackRecorder log;
    CObjConfig::Instance();
    QVERIFY(log.Contains("kept aside as " + ConfigFile() + ".broken.1"));
    // The parser's own reason, with its line, not "no root element".
    QVERIFY(log.Contains("not well formed"));
    QVERIFY(log.Contains("line 1, column"));
    QCOMPARE(m_folder->ReadFile("Config.xml.broken.1"), broken);
    QCOMPARE(m_folder->ReadFile("Config.xml.broken"), QByteArray("older"));
    QCOMPARE(ChildNames(ConfigFile(), "Config"),
             (std::vector<std::string>{"UserLogin", "System", "NetWork"}));
    // The skeleton replaced the broken file, so its CheckTime of 9 is never read.
    QCOMPARE(CObjConfig::GetInt(CONFIG_CHECK_TIME, 1), 1);
}

// A well-formed file padded far beyond any settings file: it is not read
// whole nor written back with its padding, but kept aside as a broken one.
void TestCObjConfig::paddedFileIsKeptAsideUnread()
{
    // The spaces alone reach kMaxConfigBytes, so the whole file goes beyond the limit.
    const QByteArray padded = "<Config><System CheckTime=\"9\"/>" +
                              QByteArray(int(CObjConfig::kMaxConfigBytes), ' ') + "</Config>";
    QVERIFY(m_folder->WriteFile("Config.xml", padded));
    FeedbackRecorder log;
    CObjConfig::Instance();
    QVERIFY(log.Contains("larger than any settings file"));
    QCOMPARE(m_folder->ReadFile("Config.xml.broken"), padded);
    // Under 4096 bytes shows that the new file is a small skeleton with none of the padding.
    QVERIFY(m_folder->ReadFile("Config.xml").size() < 4096);
    QCOMPARE(CObjConfig::GetInt(CONFIG_CHECK_TIME, 1), 1);
    // The notice names the path the file was moved to; here that is the plain .broken name,
    // because it was free.
    QCOMPARE(GetConfig()->TakeSetAsideNotice(), ConfigFile() + ".broken");
}

void TestCObjConfig::otherRootIsKeptAside()
{
    // This file is well formed, but a root other than Config also counts as unreadable.
    QVERIFY(m_folder->WriteFile("Config.xml", "<Other keep=\"1\"/>"));
    CObjConfig::Instance();
    QVERIFY(m_folder->ReadFile("Config.xml.broken").contains("keep"));
    QVERIFY(GetConfig()->Save());
    QCOMPARE(ChildNames(ConfigFile(), "Config").size(), size_t(3));
}

void TestCObjConfig::brokenFileThatCannotMoveIsLeftAlone()
{
    const QByteArray broken("<Config><UserLogin><User Name=\"a\"");
    QVERIFY(m_folder->WriteFile("Config.xml", broken));
    QVERIFY(m_folder->WriteFile("Config.xml.broken", "taken"));
    // With .broken and .broken.1 through .broken.99 all taken, there is no free name to move the
    // file to.
    for (int n = 1; n < 100; ++n)
        QVERIFY(m_folder->WriteFile("Config.xml.broken." + QString::number(n), "taken"));
    FeedbackRecorder log;
    CObjConfig* config = CObjConfig::Instance();
    QVERIFY(log.Contains("cannot be moved aside"));
    // While the broken file stays in place, Save fails and SaveLoginUser adds nothing to the list;
    // after Release the file's bytes are unchanged.
    QVERIFY(!config->Save());
    config->SaveLoginUser("b", kDigest);
    config->RemoveSavedUser("a");
    QVERIFY(config->GetSavedUsers().empty());
    CObjConfig::Release();
    QCOMPARE(m_folder->ReadFile("Config.xml"), broken);
}

void TestCObjConfig::killBetweenWriteAndRenameKeepsOldFile()
{
    CObjConfig::Instance()->SetInt(CONFIG_CHECK_TIME, 10);
    QVERIFY(GetConfig()->Save());
    const QByteArray before = m_folder->ReadFile("Config.xml");

    // The child gets its own copy of the singleton, with CheckTime 10 already saved in the file.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0)
    {
        // The child saves new values and dies after writing, before the rename.
        GetConfig()->SetInt(CONFIG_CHECK_TIME, 20);
        // The hook is set only in the child's memory, so the parent's later saves are not stopped.
        CMarkup::SetBeforeRenameHook(ExitAtOnce);
        GetConfig()->Save();
        // This line runs only if the hook did not end the process; status 1 then fails the
        // exit-status check.
        _exit(1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    // The file still holds the first save, so the child's write never reached Config.xml before
    // the point where the hook stopped it.
    QCOMPARE(m_folder->ReadFile("Config.xml"), before);
    // Whatever the dead save left of its temporary file disturbs nothing.
    CObjConfig::Release();
    CObjConfig::Instance();
    // After a reload the value is still 10, and a new save then succeeds and is read back.
    QCOMPARE(CObjConfig::GetInt(CONFIG_CHECK_TIME, 0), 10);
    GetConfig()->SetInt(CONFIG_CHECK_TIME, 20);
    QVERIFY(GetConfig()->Save());
    CObjConfig::Release();
    CObjConfig::Instance();
    QCOMPARE(CObjConfig::GetInt(CONFIG_CHECK_TIME, 0), 20);
}

void TestCObjConfig::savedAccountsNewestFirstAtMostFifteen()
{
    CObjConfig* config = CObjConfig::Instance();
    QVERIFY(config->GetSavedUsers().empty());
    for (int i = 1; i <= 16; ++i)
        config->SaveLoginUser("user" + std::to_string(i), kDigest);
    // The file holds all 16 until the list is read.
    QCOMPARE(ChildNames(ConfigFile(), "Config.UserLogin").size(), size_t(16));
    // The list keeps the fifteen newest accounts, newest first, so user1 is dropped, and this read
    // also rewrites the file down to fifteen.
    const std::vector<StuLoginUser> users = config->GetSavedUsers();
    QCOMPARE(users.size(), size_t(15));
    QCOMPARE(users.front().Name, std::string("user16"));
    QCOMPARE(users.front().Pass, kDigest);
    QCOMPARE(users.back().Name, std::string("user2"));
    QCOMPARE(ChildNames(ConfigFile(), "Config.UserLogin").size(), size_t(15));
    // Read again (the login dialog does at every key), the file is left as it is.
    const QDateTime written = QFileInfo(QString::fromStdString(ConfigFile())).lastModified();
    // The wait lets a second rewrite show up as a later modification time.
    QTest::qWait(20);
    QCOMPARE(config->GetSavedUsers().size(), size_t(15));
    QCOMPARE(QFileInfo(QString::fromStdString(ConfigFile())).lastModified(), written);
    // Name and Pass are attributes of User.
    QVERIFY(
        m_folder->ReadFile("Config.xml")
            .contains("<User Name=\"user16\" Pass=\"" + QByteArray::fromStdString(kDigest) + "\""));
}

void TestCObjConfig::savingKnownAccountMovesItFirst()
{
    CObjConfig* config = CObjConfig::Instance();
    config->SaveLoginUser("a", "PASSA");
    config->SaveLoginUser("b", "PASSB");
    config->SaveLoginUser("c", "PASSC");
    // Saving a known name again replaces its password and moves it to the front, while the others
    // keep their order.
    config->SaveLoginUser("a", "NEWA");
    QCOMPARE(SavedNames(), (std::vector<std::string>{"a", "c", "b"}));
    QCOMPARE(config->GetSavedUsers().front().Pass, std::string("NEWA"));
    config->SaveLoginUser("A", "OTHER"); // names are compared exactly
    QCOMPARE(SavedNames(), (std::vector<std::string>{"A", "a", "c", "b"}));
}

void TestCObjConfig::removeSavedAccount()
{
    CObjConfig* config = CObjConfig::Instance();
    config->SaveLoginUser("a", "PASSA");
    config->SaveLoginUser("b", "PASSB");
    config->RemoveSavedUser("a");
    QCOMPARE(SavedNames(), std::vector<std::string>{"b"});
    // Removing a name that is not saved changes nothing.
    config->RemoveSavedUser("nobody");
    QCOMPARE(SavedNames(), std::vector<std::string>{"b"});
}

void TestCObjConfig::serverParameters()
{
    CObjConfig* config = CObjConfig::Instance();
    // covAttaMax appears twice in the file, and the later value, 5, is the one read.
    QVERIFY(m_folder->WriteFile("UpdateConfig.cfg",
                                "<Root><Parameter><covAttaMax>3</covAttaMax>"
                                "<covAttaType>|doc|</covAttaType>"
                                "<covAttaMax>5</covAttaMax></Parameter></Root>"));
    QVERIFY(config->LoadServerParams(m_folder->AppDir() + "UpdateConfig.cfg"));
    QCOMPARE(CObjConfig::GetParam("covAttaMax", "1"), std::string("5"));
    QCOMPARE(CObjConfig::GetParam("covAttaType", ""), std::string("|doc|"));
    QCOMPARE(CObjConfig::GetParam("covNeedOffice", "d"), std::string("d"));

    // A missing file fails and keeps the parameters already loaded.
    QVERIFY(!config->LoadServerParams(m_folder->AppDir() + "missing.cfg"));
    QCOMPARE(CObjConfig::GetParam("covAttaMax", "1"), std::string("5"));

    QVERIFY(m_folder->WriteFile("other.cfg", "<Root><Upgrade/></Root>"));
    // A file that reads but has no Parameter element succeeds and clears the earlier values, so
    // the default comes back.
    QVERIFY(config->LoadServerParams(m_folder->AppDir() + "other.cfg"));
    QCOMPARE(CObjConfig::GetParam("covAttaMax", "1"), std::string("1"));
}

void TestCObjConfig::syncAnchorsLiveInUserFile()
{
    FakeUserHost hub;
    // The file then lives in users/erin, so the folder name is the logged-in name in lower case.
    hub.LogIn("Erin");
    CObjConfig* config = CObjConfig::Instance();
    // Kinds 0, 1 and 2 each keep their own anchor, and each reads 0 before it is set.
    QCOMPARE(config->GetSyncAnchor(0), 0);
    config->SetSyncAnchor(0, 11);
    config->SetSyncAnchor(1, 22);
    config->SetSyncAnchor(2, 33);
    QCOMPARE(config->GetSyncAnchor(0), 11);
    QCOMPARE(config->GetSyncAnchor(1), 22);
    QCOMPARE(config->GetSyncAnchor(2), 33);
    QVERIFY(config->SetUserValue("Root.UserData", "RecvCreateSeq", "1000"));
    QCOMPARE(config->GetUserValue("Root.UserData", "RecvCreateSeq"), std::string("1000"));
    QCOMPARE(config->GetUserValue("Root.Missing", "RecvCreateSeq"), std::string());

    CXmlDoc doc;
    QVERIFY(doc.XmlLoadFile(m_folder->AppDir() + "users/erin/user.xml"));
    QVERIFY(doc.XmlFindPath("Root.UserData"));
    // The anchor for kind 1 is stored as the SendSync attribute of Root.UserData.
    QCOMPARE(doc.GetAttrib("SendSync"), std::string("22"));
}

void TestCObjConfig::unknownAnchorKind()
{
    FakeUserHost hub;
    hub.LogIn("frank");
    CObjConfig* config = CObjConfig::Instance();
    // Kinds 3 and -1 are outside the known ones: reading them gives 0, and setting kind 3 adds
    // nothing beyond the UserData element.
    QCOMPARE(config->GetSyncAnchor(3), 0);
    config->SetSyncAnchor(3, 5);
    QCOMPARE(ChildNames(m_folder->AppDir() + "users/frank/user.xml", "Root"),
             std::vector<std::string>{"UserData"});
    QCOMPARE(config->GetSyncAnchor(3), 0);
    QCOMPARE(config->GetSyncAnchor(-1), 0);
}

void TestCObjConfig::noUserFolderNoUserFile()
{
    CObjConfig* config = CObjConfig::Instance();
    // Without a hub, and with a hub but nobody logged in, there is no user file: the set fails and
    // the anchor reads 0.
    config->SetSyncAnchor(0, 5);
    QVERIFY(!config->SetUserValue("Root.UserData", "RecvCreateSeq", "1"));
    QCOMPARE(config->GetSyncAnchor(0), 0);
    FakeUserHost hub; // a hub, but nobody logged in yet
    QVERIFY(!config->SetUserValue("Root.UserData", "RecvCreateSeq", "1"));
    // No user.xml appears in the program folder or in the working directory.
    QVERIFY(QDir(m_folder->Path()).entryList(QDir::Files) == QStringList{"Config.xml"});
    QVERIFY(!QFile::exists("user.xml"));
}

void TestCObjConfig::brokenUserFileIsKeptAside()
{
    FakeUserHost hub;
    hub.LogIn("henry");
    // The file is cut off, so the next write moves it to user.xml.broken and starts a new file
    // that holds the anchor.
    const QByteArray broken("<Root><UserData RecvCreateSeq=\"4000\"");
    QVERIFY(m_folder->WriteFile("users/henry/user.xml", broken));
    CObjConfig* config = CObjConfig::Instance();
    config->SetSyncAnchor(1, 7);
    QCOMPARE(m_folder->ReadFile("users/henry/user.xml.broken"), broken);
    QCOMPARE(config->GetSyncAnchor(1), 7);
}

void TestCObjConfig::userFileSharedByTwoThreads()
{
    // The modem thread counts its received faxes in "user.xml" while the GUI
    // thread stores list anchors there: neither may lose the other's writes.
    FakeUserHost hub;
    hub.LogIn("grace");
    CObjConfig* config = CObjConfig::Instance();
    // Both threads write 150 times through the same instance.
    const int rounds = 150;
    std::thread modem(
        [&]
        {
            for (int i = 1; i <= rounds; ++i)
                config->SetUserValue("Root.UserData", "RecvCreateSeq", std::to_string(i));
        });
    for (int i = 1; i <= rounds; ++i)
        config->SetSyncAnchor(0, i);
    modem.join();
    // Each value must be its own thread's last write, so neither thread overwrote the other's
    // attribute with an older copy. The absent .broken file shows that no read ever found the file
    // unreadable.
    QCOMPARE(config->GetSyncAnchor(0), rounds);
    QCOMPARE(config->GetUserValue("Root.UserData", "RecvCreateSeq"), std::to_string(rounds));
    QVERIFY(!QFile::exists(m_folder->FilePath("users/grace/user.xml.broken")));
}

QTEST_GUILESS_MAIN(TestCObjConfig)
#include "TestCObjConfig.moc"
