/*
 * Checks how CObjCurrentUser handles the account. It tests which account names may become a folder
 * and how they are lowered, and how CreateUserDirs builds the per-user tree. It tests how OnLogin
 * sets the user folder and reads the TestUser flag from user.xml, and how Login and LoginAgain
 * pass credentials to a hub. Each test makes its own TempProgramFolder, so paths from GetAppDir
 * point inside it. FeedbackRecorder and FakeUserHost start observing as soon as they are
 * constructed, as loginGoesThroughHub shows: a Login before the hub exists records nothing.
 */
#include "AppDir.h"
#include "CObjCurrentUser.h"
#include "FakeUserHost.h"
#include "FeedbackRecorder.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QtTest>

namespace
{
// 中 in GBK, and a GBK character whose second byte is '\\' (0x5C).
const std::string kGbkZhong("\xD6\xD0");
const std::string kGbkWithBackslash("\x81\x5C");
// A GBK character whose second byte is 'A' (0x41): lowering must not touch it.
const std::string kGbkWithCapital("\x81\x41");
} // namespace

class TestCObjCurrentUser : public QObject
{
    Q_OBJECT
private slots:
    void accountNamesThatCanBeFolders_data();
    void accountNamesThatCanBeFolders();
    void folderNameIsLowerCase_data();
    void folderNameIsLowerCase();

    void createUserDirsMakesTheTree();
    void createUserDirsForEmptyAccountMakesNothing();
    void createUserDirsRefusesUnsafeAccount();
    void createUserDirsReportsBlockedFolder();
    void chineseAccountFolderHasUtf8Name();

    void onLoginNamesFolderAndReadsTestFlag_data();
    void onLoginNamesFolderAndReadsTestFlag();
    void failedLoginKeepsFolder();
    void secondAccountGetsItsOwnFolder();
    void setTestUserWritesUserFile();

    void loginGoesThroughHub();
    void loginAgainPassesStoredTexts();
};

void TestCObjCurrentUser::accountNamesThatCanBeFolders_data()
{
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QByteArray("alice") << true;
    QTest::newRow("dots and digits") << QByteArray("a.b-c_1@x.com") << true;
    // The GBK bytes must pass as one character, not be judged byte by byte.
    QTest::newRow("chinese") << QByteArray::fromStdString(kGbkZhong + "abc") << true;
    // Its trail byte equals a backslash, yet the name is safe. The check must walk GBK pairs,
    // since a bare backslash (row below) is refused.
    QTest::newRow("chinese with 0x5C second byte")
        << QByteArray::fromStdString(kGbkWithBackslash) << true;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("dot") << QByteArray(".") << false;
    QTest::newRow("dot dot") << QByteArray("..") << false;
    // Two dots anywhere are refused, not only a whole "..".
    QTest::newRow("dot dot inside") << QByteArray("a..b") << false;
    QTest::newRow("slash") << QByteArray("a/b") << false;
    QTest::newRow("climbing out") << QByteArray("../../etc") << false;
    QTest::newRow("backslash") << QByteArray("a\\b") << false;
    // Control bytes such as tab, line feed and DEL are refused along with the separators.
    QTest::newRow("tab") << QByteArray("a\tb") << false;
    QTest::newRow("line feed") << QByteArray("a\nb") << false;
    QTest::newRow("delete") << QByteArray("a\x7f") << false;
    // A lead byte followed by '/' forms no pair, so the slash still counts as a separator.
    QTest::newRow("lead byte then slash") << QByteArray("\x81/x") << false;
    // A lead byte with nothing after it leaves an incomplete character and is refused.
    QTest::newRow("lead byte at the end") << QByteArray("abc\x81") << false;
}

void TestCObjCurrentUser::accountNamesThatCanBeFolders()
{
    QFETCH(QByteArray, account);
    QFETCH(bool, safe);
    QCOMPARE(CObjCurrentUser::IsSafeAccountName(account.toStdString()), safe);
}

void TestCObjCurrentUser::folderNameIsLowerCase_data()
{
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("ascii") << QByteArray("Alice.SMITH") << QByteArray("alice.smith");
    QTest::newRow("chinese between letters") << QByteArray::fromStdString("AB" + kGbkZhong + "Cd")
                                             << QByteArray::fromStdString("ab" + kGbkZhong + "cd");
    // 0x41 here is the trail byte of a GBK character, so only the leading X is lowered. A bytewise
    // tolower would change it to 0x61.
    QTest::newRow("second byte is a capital") << QByteArray::fromStdString("X" + kGbkWithCapital)
                                              << QByteArray::fromStdString("x" + kGbkWithCapital);
}

void TestCObjCurrentUser::folderNameIsLowerCase()
{
    QFETCH(QByteArray, account);
    QFETCH(QByteArray, folder);
    QCOMPARE(CObjCurrentUser::FolderNameOf(account.toStdString()), folder.toStdString());
}

void TestCObjCurrentUser::createUserDirsMakesTheTree()
{
    TempProgramFolder folder;
    CObjCurrentUser user;
    // "Foo" gives the folder users/foo/: the tree uses the lowered name, not the account as typed.
    user.SetAccount("Foo");
    QVERIFY(user.CreateUserDirs());
    for (const char* sub :
         {"files", "temp", "Data", "ModemFile", "SendFile", "MarketFile", "CreateFile"})
        QVERIFY2(QDir(folder.FilePath("users/foo/") + sub).exists(), sub);
    QVERIFY(user.CreateUserDirs()); // existing folders are fine
}

void TestCObjCurrentUser::createUserDirsForEmptyAccountMakesNothing()
{
    TempProgramFolder folder;
    CObjCurrentUser user;
    // With no account set, it reports success but creates not even the users folder.
    QVERIFY(user.CreateUserDirs());
    QVERIFY(!QDir(folder.FilePath("users")).exists());
}

void TestCObjCurrentUser::createUserDirsRefusesUnsafeAccount()
{
    TempProgramFolder folder;
    FeedbackRecorder log;
    CObjCurrentUser user;
    user.SetAccount("../outside");
    QVERIFY(!user.CreateUserDirs());
    // The refusal is reported exactly once, and the report leaves out the account text itself.
    QCOMPARE(log.reports.size(), size_t(1));
    QVERIFY(log.Contains("Account name refused"));
    QVERIFY(!log.Contains("outside"));
    QVERIFY(!QDir(folder.FilePath("outside")).exists());
    QVERIFY(!QDir(folder.FilePath("users")).exists());
    // Login still goes through for the refused account, but no user folder is assigned, so
    // GetUserDir stays empty.
    user.OnLogin(true);
    QVERIFY(user.IsOnline());
    QVERIFY(user.GetUserDir().empty());
}

void TestCObjCurrentUser::createUserDirsReportsBlockedFolder()
{
    TempProgramFolder folder;
    // A plain file sits where the temp subfolder belongs, so creating it fails partway through the
    // list.
    QVERIFY(folder.WriteFile("users/foo/temp", "a file where a folder belongs"));
    CObjCurrentUser user;
    user.SetAccount("foo");
    QVERIFY(!user.CreateUserDirs());
    // "files", made before "temp", remains: nothing already created is removed.
    QVERIFY(QDir(folder.FilePath("users/foo/files")).exists());
    QVERIFY(!QDir(folder.FilePath("users/foo/Data")).exists()); // stops at the first failure
}

void TestCObjCurrentUser::chineseAccountFolderHasUtf8Name()
{
    TempProgramFolder folder;
    CObjCurrentUser user;
    // The GBK account is converted to a UTF-8 folder name and lowered, so the trailing 'A' becomes
    // 'a'.
    user.SetAccount(kGbkZhong + "A");
    QVERIFY(user.CreateUserDirs());
    QVERIFY(QDir(folder.FilePath(QString::fromUtf8("users/\xE4\xB8\xAD"
                                                   "a/Data")))
                .exists());
}

void TestCObjCurrentUser::onLoginNamesFolderAndReadsTestFlag_data()
{
    QTest::addColumn<QByteArray>("userXml");
    QTest::addColumn<bool>("testUser");
    QTest::newRow("no user.xml") << QByteArray() << false;
    // Both 1 and 2 count as a test user. "abc", 0 and a missing UserData element all give false.
    QTest::newRow("TestUser 2") << QByteArray("<Root><UserData TestUser=\"2\"/></Root>") << true;
    QTest::newRow("TestUser 1") << QByteArray("<Root><UserData TestUser=\"1\"/></Root>") << true;
    QTest::newRow("TestUser 0") << QByteArray("<Root><UserData TestUser=\"0\"/></Root>") << false;
    QTest::newRow("TestUser abc") << QByteArray("<Root><UserData TestUser=\"abc\"/></Root>")
                                  << false;
    QTest::newRow("no UserData") << QByteArray("<Root/>") << false;
}

void TestCObjCurrentUser::onLoginNamesFolderAndReadsTestFlag()
{
    QFETCH(QByteArray, userXml);
    QFETCH(bool, testUser);
    TempProgramFolder folder;
    // With no user.xml written, the flag falls back to false.
    if (!userXml.isEmpty())
        QVERIFY(folder.WriteFile("users/bob/user.xml", userXml));
    CObjCurrentUser user;
    user.SetAccount("Bob");
    user.OnLogin(true);
    QVERIFY(user.IsOnline());
    // The folder uses the lowered name while GetAccount keeps "Bob" as typed.
    QCOMPARE(user.GetUserDir(), GetAppDir() + "users/bob/");
    QCOMPARE(user.IsTestUser(), testUser);
    QCOMPARE(user.GetAccount(), std::string("Bob"));
}

void TestCObjCurrentUser::failedLoginKeepsFolder()
{
    TempProgramFolder folder;
    CObjCurrentUser user;
    user.SetAccount("bob");
    // A failed first login leaves the user offline with no folder.
    user.OnLogin(false);
    QVERIFY(!user.IsOnline());
    QVERIFY(user.GetUserDir().empty());
    user.OnLogin(true);
    // A failure after a successful login goes offline but keeps the folder from that earlier
    // login.
    user.OnLogin(false);
    QVERIFY(!user.IsOnline());
    QCOMPARE(user.GetUserDir(), GetAppDir() + "users/bob/");
}

void TestCObjCurrentUser::secondAccountGetsItsOwnFolder()
{
    TempProgramFolder folder;
    CObjCurrentUser user;
    user.SetAccount("first");
    user.OnLogin(true);
    // A new account followed by a new login replaces the folder instead of keeping the first one.
    user.SetAccount("Second");
    user.OnLogin(true);
    QCOMPARE(user.GetUserDir(), GetAppDir() + "users/second/");
}

void TestCObjCurrentUser::setTestUserWritesUserFile()
{
    TempProgramFolder folder;
    CObjCurrentUser user;
    user.SetTestUser(true); // no user folder yet: nothing is written anywhere
    QVERIFY(user.IsTestUser());
    QVERIFY(QDir(folder.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    user.SetAccount("carol");
    QVERIFY(user.CreateUserDirs());
    // OnLogin rereads the flag from user.xml. None exists yet, so the earlier in-memory true
    // becomes false.
    user.OnLogin(true);
    QVERIFY(!user.IsTestUser());
    // Now that a folder exists, SetTestUser writes TestUser="1" into user.xml.
    user.SetTestUser(true);
    const std::string file = user.GetUserDir() + "user.xml";
    QCOMPARE(CObjCurrentUser::ReadXmlText("UserData", "TestUser", "none", file), std::string("1"));
    // A missing attribute returns the default passed in, here 7.
    QCOMPARE(CObjCurrentUser::ReadXmlInt("UserData", "Missing", 7, file), 7);
    // Writing another attribute keeps TestUser: the next login still reads it as set, and Other
    // reads back.
    QVERIFY(CObjCurrentUser::WriteXmlValue("UserData", "Other", "x", file));
    user.OnLogin(true);
    QVERIFY(user.IsTestUser());
    QCOMPARE(CObjCurrentUser::ReadXmlText("UserData", "Other", "", file), std::string("x"));
}

void TestCObjCurrentUser::loginGoesThroughHub()
{
    CObjCurrentUser user;
    user.Login("alice", "secret"); // no hub yet: nothing happens
    FakeUserHost hub;
    // An empty account, an empty password and an unsafe account are each dropped before reaching
    // the hub.
    user.Login("alice", "");
    user.Login("", "secret");
    user.Login("../x", "secret");
    QVERIFY(hub.logins.empty());
    user.Login("alice", "secret");
    QCOMPARE(hub.logins.size(), size_t(1));
    QCOMPARE(hub.logins[0].first, std::string("alice"));
    QCOMPARE(hub.logins[0].second, std::string("secret"));
}

void TestCObjCurrentUser::loginAgainPassesStoredTexts()
{
    FakeUserHost hub;
    CObjCurrentUser user;
    // LoginAgain forwards the stored texts even when they are empty. The first recorded login has
    // both empty, unlike Login, which drops empty values.
    user.LoginAgain();
    user.SetAccount("dave");
    // The stored password is passed on unchanged, as the second recorded login shows.
    user.SetPassword("0123456789ABCDEF0123456789ABCDEF");
    user.LoginAgain();
    QCOMPARE(hub.logins.size(), size_t(2));
    QCOMPARE(hub.logins[0], std::make_pair(std::string(), std::string()));
    QCOMPARE(hub.logins[1].second, std::string("0123456789ABCDEF0123456789ABCDEF"));
}

QTEST_GUILESS_MAIN(TestCObjCurrentUser)
#include "TestCObjCurrentUser.moc"
