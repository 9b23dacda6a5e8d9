/*
 * Exercises the stamp manager, its add dialog and the stamp list file against a fresh sandbox for
 * each test function and data row. init builds an EditorFixture::Sandbox whose folder, message
 * recorder and file-dialog answerer the tests read back, and cleanup destroys it so no file or
 * message carries over. Picture writes real images into that folder, which AddStamp or the
 * dialog's browse then takes in. The results are checked three ways: the copy under Stamp, the
 * tree widget, and what CStampListFile::Read returns from VistrelConfig.xml, which FilePath
 * resolves inside the sandbox folder. FreeStampName and PreviewRect are static, so they are
 * checked on table rows without a manager.
 */
#include "CStampListFile.h"
#include "CStampManage.h"
#include "CStampPassword.h"
#include "CXAddStamp.h"
#include "EditorFixture.h"
#include "FakeEditorPrompts.h"
#include "GbkCodec.h"
#include "MessageBoxRecorder.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace EditorFixture;

class TestStampManage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstAddCreatesFolderAndList();
    void freeStampName_data();
    void freeStampName();
    void pictureSize_data();
    void pictureSize();
    void addDialogChecks_data();
    void addDialogChecks();
    void browseRefusesNonPicture();
    void previewStaysInItsArea_data();
    void previewStaysInItsArea();
    void deleteKeepsPicture();
    void rootItemDeletesNothing();
    void listFileReading_data();
    void listFileReading();
    void olderClearPasswordsAreHashedOnWrite();
    void stampMakerStartsFromProgramFolder();

private:
    QString Picture(int width, int height);

    // Built by init and reset by cleanup, so each test function and each data row starts with an
    // empty folder and no recorded messages.
    std::unique_ptr<EditorFixture::Sandbox> m_box;
};

void TestStampManage::init()
{
    m_box = std::make_unique<EditorFixture::Sandbox>();
    // QVERIFY returns from init on failure, so no test body runs against a folder that could not
    // be made.
    QVERIFY(m_box->folder.IsValid());
}

void TestStampManage::cleanup()
{
    m_box.reset();
}

// Writes a red PNG named "picture WxH.png" into the sandbox and returns its path; for example,
// Picture(30, 30) gives ".../picture 30x30.png", the path browseRefusesNonPicture expects. Two
// calls with the same size write the same file.
QString TestStampManage::Picture(int width, int height)
{
    const QString path =
        m_box->folder.FilePath(QStringLiteral("picture %1x%2.png").arg(width).arg(height));
    // QVERIFY needs a void function to return from, so it runs inside a lambda; a failed write
    // marks the test failed, but Picture still returns the path.
    [&] { QVERIFY(WriteStamp(path, StampPicture(width, height, Qt::red))); }();
    return path;
}

void TestStampManage::firstAddCreatesFolderAndList()
{
    CStampManage manager;
    // The root item exists even when no stamp is stored, so the count is 1 before any add.
    QCOMPARE(manager.GetTree()->topLevelItemCount(), 1);
    const QString picture = Picture(120, 80);
    QVERIFY(manager.AddStamp(QStringLiteral("合同章"), picture, QStringLiteral("pw1")));
    QCOMPARE(m_box->messages.Texts(), QStringList());

    // With an empty list, FreeStampName picks Stamp0, so the first copy lands there with the
    // picture's exact bytes.
    const QString copy = m_box->folder.FilePath("Stamp/Stamp0");
    QCOMPARE(m_box->folder.ReadFile("Stamp/Stamp0"),
             m_box->folder.ReadFile(QFileInfo(picture).fileName()));
    // Reading back through the file rather than the manager proves what reached the disk.
    const std::vector<stuSTAMP> stored = CStampListFile::Read(CStampListFile::FilePath());
    QCOMPARE(stored.size(), size_t(1));
    // stuSTAMP keeps name and path as GBK bytes, so both are converted before comparing.
    QCOMPARE(GbkCodec::ToUnicode(stored[0].name), QStringLiteral("合同章"));
    QCOMPARE(GbkCodec::PathFromGbk(stored[0].path), copy);
    // The file holds a salted digest, never the password.
    QVERIFY(CStampPassword::IsHashed(stored[0].pass));
    QVERIFY(CStampPassword::Matches(stored[0].pass, "pw1"));
    // Matching is case sensitive, so "PW1" must not pass.
    QVERIFY(!CStampPassword::Matches(stored[0].pass, "PW1"));
    const QByteArray file = m_box->folder.ReadFile("VistrelConfig.xml");
    // The raw bytes are searched, so the clear password must not appear anywhere in the file, not
    // only in the pass attribute.
    QVERIFY(!file.contains("pw1"));
    // Only the owner and user read and write bits may be set on the list file; any group or other
    // bit fails the comparison.
    QCOMPARE(QFile::permissions(m_box->folder.FilePath("VistrelConfig.xml")),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
    QVERIFY(file.contains("<root>") && file.contains("<STAMP>") && file.contains("<stamp "));

    // Two stamps with the same password get different digests.
    QVERIFY(manager.AddStamp(QStringLiteral("b"), picture, QStringLiteral("pw1")));
    QVERIFY(manager.GetStampList()[0].pass != manager.GetStampList()[1].pass);
    QTreeWidgetItem* root = manager.GetTree()->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("印章"));
    QCOMPARE(root->childCount(), 2);
    // After two adds, the current item is still the first stamp's child.
    QCOMPARE(manager.GetTree()->currentItem(), root->child(0));
}

void TestStampManage::freeStampName_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("next");
    // An empty list yields the first candidate, Stamp0.
    QTest::newRow("none") << QStringList() << "Stamp0";
    // Stamp12 also holds Stamp1: names are free only when no path contains them.
    QTest::newRow("Stamp0 and Stamp12")
        << QStringList{"/p/Stamp/Stamp0", "/p/Stamp/Stamp12"} << "Stamp2";
    // The search starts at 0 every time, so a gap below a taken name is filled first.
    QTest::newRow("gap reused") << QStringList{"/p/Stamp/Stamp1"} << "Stamp0";
    QStringList all;
    for (int n = 0; n < 500; ++n)
        all << QStringLiteral("/p/Stamp/Stamp%1").arg(n);
    // With Stamp0 through Stamp499 all taken, no name is free and an empty string comes back.
    QTest::newRow("all 500 taken") << all << QString();
}

void TestStampManage::freeStampName()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, next);
    std::vector<stuSTAMP> stamps;
    for (const QString& path : stored)
        stamps.push_back({"s", path.toStdString(), ""});
    QCOMPARE(CStampManage::FreeStampName(stamps), next);
}

void TestStampManage::pictureSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("accepted");
    // The limit applies to each side on its own: 2000 on either side is refused, and 1999 by 1999
    // passes.
    QTest::newRow("2000 x 10") << 2000 << 10 << false;
    QTest::newRow("10 x 2000") << 10 << 2000 << false;
    QTest::newRow("1999 x 1999") << 1999 << 1999 << true;
}

void TestStampManage::pictureSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, accepted);
    CStampManage manager;
    QCOMPARE(manager.AddStamp("s", Picture(width, height), QString()), accepted);
    QCOMPARE(manager.GetStampList().size(), size_t(accepted ? 1 : 0));
    // A refused picture leaves no list file at all, not even an empty one.
    QCOMPARE(QFile::exists(m_box->folder.FilePath("VistrelConfig.xml")), accepted);
    if (!accepted)
        QCOMPARE(
            m_box->messages.Texts(),
            QStringList{QStringLiteral("您选择的印章图片尺寸过大,请选择小于2000*2000的图片!")});

    // A file that is no picture is refused the same way.
    m_box->messages.Clear();
    QVERIFY(m_box->folder.WriteFile("fake.png", "text"));
    // The picture is refused even though the manager already holds a stamp from an accepted row;
    // the refusal text differs from the size text.
    QVERIFY(!manager.AddStamp("t", m_box->folder.FilePath("fake.png"), QString()));
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("图片无法打开!")});
}

void TestStampManage::addDialogChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("browse");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("refusal");
    // Each row breaks at most one rule, and an empty refusal means the dialog must accept.
    QTest::newRow("no name") << "" << true << ""
                             << ""
                             << "请输入印章名称";
    QTest::newRow("no picture") << "a" << false << ""
                                << ""
                                << "请输入印章图片路径";
    // The two password fields are compared case sensitively.
    QTest::newRow("passwords differ in case") << "a" << true << "Abc"
                                              << "abc"
                                              << "您两次输入的密码不一致.";
    // Leaving both password fields empty is allowed.
    QTest::newRow("no password") << "a" << true << ""
                                 << ""
                                 << "";
    QTest::newRow("same passwords") << "a" << true << "Abc"
                                    << "Abc"
                                    << "";
}

void TestStampManage::addDialogChecks()
{
    QFETCH(QString, name);
    QFETCH(bool, browse);
    QFETCH(QString, pass);
    QFETCH(QString, again);
    QFETCH(QString, refusal);
    CXAddStamp dialog;
    dialog.NameEdit()->setText(name);
    dialog.PasswordEdit()->setText(pass);
    dialog.PasswordAgainEdit()->setText(again);
    // The path field cannot be typed into, so only browse fills it; in the "no picture" row it
    // stays empty.
    QVERIFY(!dialog.PathEdit()->isEnabled());
    if (browse)
    {
        const QString picture = Picture(30, 30);
        // The fake dialog returns this path from the next file dialog that OnBtnBrowse opens.
        m_box->dialogs.AnswerNext(picture);
        dialog.OnBtnBrowse();
        QCOMPARE(dialog.PathEdit()->text(), picture);
    }
    dialog.OnBtnOk();
    QCOMPARE(dialog.result() == QDialog::Accepted, refusal.isEmpty());
    QCOMPARE(m_box->messages.Texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    if (refusal.isEmpty())
        QCOMPARE(dialog.GetPassword(), pass);
}

void TestStampManage::browseRefusesNonPicture()
{
    CXAddStamp dialog;
    // The first browse sets a valid picture, so the refused second browse can be seen to keep it.
    m_box->dialogs.AnswerNext(Picture(30, 30));
    dialog.OnBtnBrowse();
    // The file has a picture extension but text content, so the check must read the content, not
    // the name.
    QVERIFY(m_box->folder.WriteFile("notes.png", "not a picture"));
    m_box->dialogs.AnswerNext(m_box->folder.FilePath("notes.png"));
    dialog.OnBtnBrowse();
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("选择的图片文件格式错误!")});
    // After the refusal, the field still holds the earlier picture's path.
    QCOMPARE(dialog.PathEdit()->text(), m_box->folder.FilePath("picture 30x30.png"));
    // The filter names its kind once.
    QCOMPARE(m_box->dialogs.Filters().value(0),
             QStringLiteral("图像文件 (*.jpg *.jpeg *.bmp *.png *.ico)"));
}

void TestStampManage::previewStaysInItsArea_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("shown");
    const QRect area(200, 10, 260, 220);
    // A picture smaller than the area keeps its size and is anchored at the area's top-left
    // corner.
    QTest::newRow("small: its own size") << QSize(120, 80) << QRect(200, 10, 120, 80);
    // 520 by 220 in a 260 by 220 area: the width scale is 260/520 = 0.5, so the height becomes
    // 110.
    QTest::newRow("wide: fits the width") << QSize(520, 220) << QRect(200, 10, 260, 110);
    // 300 by 440: the height scale is 220/440 = 0.5, so the width becomes 150 and the height fills
    // the area.
    QTest::newRow("tall: fits the height") << QSize(300, 440) << QRect(200, 10, 150, 220);
}

// A large stamp is shown smaller, in its proportions, inside the area: it
// no longer runs over the button below.
void TestStampManage::previewStaysInItsArea()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, shown);
    const QRect area(200, 10, 260, 220);
    QCOMPARE(CStampManage::PreviewRect(picture, area), shown);
    QVERIFY(area.contains(shown));
}

void TestStampManage::deleteKeepsPicture()
{
    CStampManage manager;
    QVERIFY(manager.AddStamp("a", Picture(30, 30), QString()));
    QVERIFY(manager.AddStamp("b", Picture(40, 40), QString()));
    QTreeWidgetItem* root = manager.GetTree()->topLevelItem(0);
    // The first child is stamp "a", whose picture was copied to Stamp/Stamp0.
    manager.GetTree()->setCurrentItem(root->child(0));
    // A stamp item has a preview path; the root has none, as rootItemDeletesNothing shows.
    QVERIFY(!manager.GetPreviewPath().isEmpty());
    // Delete removes the entry from memory and from the list file, but leaves the copied picture
    // on disk.
    manager.OnBtnDelete();
    QCOMPARE(manager.GetStampList().size(), size_t(1));
    QCOMPARE(manager.GetStampList()[0].name, std::string("b"));
    QVERIFY(QFile::exists(m_box->folder.FilePath("Stamp/Stamp0")));
    QCOMPARE(CStampListFile::Read(CStampListFile::FilePath()).size(), size_t(1));
    // Stamp0 is free again now that no stored path names it.
    QVERIFY(manager.AddStamp("c", Picture(50, 50), QString()));
    // The new stamp is appended after "b" at index 1 and reuses the freed Stamp0 path.
    QCOMPARE(GbkCodec::PathFromGbk(manager.GetStampList()[1].path),
             m_box->folder.FilePath("Stamp/Stamp0"));
}

void TestStampManage::rootItemDeletesNothing()
{
    CStampManage manager;
    QVERIFY(manager.AddStamp("first", Picture(30, 30), QString()));
    QVERIFY(manager.AddStamp("second", Picture(40, 40), QString()));
    // Selecting the root clears the preview path, and Delete then changes neither the list in
    // memory nor the file.
    manager.GetTree()->setCurrentItem(manager.GetTree()->topLevelItem(0));
    QVERIFY(manager.GetPreviewPath().isEmpty());
    manager.OnBtnDelete();
    QCOMPARE(manager.GetStampList().size(), size_t(2));
    QCOMPARE(CStampListFile::Read(CStampListFile::FilePath()).size(), size_t(2));
}

void TestStampManage::listFileReading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstPass");
    // The first stamp has no pass attribute and reads as an empty password; the second still
    // counts even with an empty path.
    QTest::newRow("missing pass reads as none")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root><STAMP>"
               "<stamp name=\"a\" path=\"/x/Stamp0\"/><stamp name=\"b\" path=\"\" pass=\"\"/>"
               "</STAMP></root>")
        << 2 << "";
    QTest::newRow("no STAMP element") << QByteArray("<root><OTHER/></root>") << 0 << "";
    // The STAMP element is looked for only under a root element named root, so this stamp is
    // ignored.
    QTest::newRow("other root") << QByteArray("<conf><STAMP><stamp name=\"a\"/></STAMP></conf>")
                                << 0 << "";
    // Malformed XML yields an empty list rather than an error.
    QTest::newRow("broken XML") << QByteArray("<root><STAMP><stamp name=") << 0 << "";
}

void TestStampManage::listFileReading()
{
    QFETCH(QByteArray, content);
    QFETCH(int, count);
    QFETCH(QString, firstPass);
    // Writing to the sandbox's VistrelConfig.xml is what the reader and the manager see, because
    // FilePath points there.
    QVERIFY(m_box->folder.WriteFile("VistrelConfig.xml", content));
    const std::vector<stuSTAMP> stamps = CStampListFile::Read(CStampListFile::FilePath());
    QCOMPARE(int(stamps.size()), count);
    if (count > 0)
        QCOMPARE(QString::fromStdString(stamps[0].pass), firstPass);
    // The manager loads the same file when it is built, so its tree shows one child per stamp
    // read.
    CStampManage manager;
    QCOMPARE(manager.GetTree()->topLevelItem(0)->childCount(), count);
}

void TestStampManage::olderClearPasswordsAreHashedOnWrite()
{
    // The list file holds a password in clear, as it is read back from an older file.
    QVERIFY(m_box->folder.WriteFile(
        "VistrelConfig.xml",
        "<root><STAMP><stamp name=\"old\" path=\"/x/Stamp7\" pass=\"letmein\"/>"
        "</STAMP></root>"));
    CStampManage manager;
    // Any add rewrites the whole list, and that rewrite hashes the old clear password too.
    QVERIFY(manager.AddStamp("new", Picture(20, 20), QString()));
    const QByteArray file = m_box->folder.ReadFile("VistrelConfig.xml");
    QVERIFY(!file.contains("letmein"));
    const std::vector<stuSTAMP> stamps = CStampListFile::Read(CStampListFile::FilePath());
    QCOMPARE(stamps.size(), size_t(2));
    // The old stamp keeps its place first, and its digest still matches the original clear text.
    QVERIFY(CStampPassword::Matches(stamps[0].pass, "letmein"));
    QCOMPARE(stamps[1].pass, std::string()); // no password stays no password
}

void TestStampManage::stampMakerStartsFromProgramFolder()
{
    const QString marker = m_box->folder.FilePath("started");
    // The shell script named Sigilo writes its argument count into the marker, so its running
    // proves the manager started the program from the sandbox folder.
    QVERIFY(m_box->folder.WriteFile(
        "Sigilo", QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8()));
    // Owner read and execute bits are enough for the start to succeed.
    QFile::setPermissions(m_box->folder.FilePath("Sigilo"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    CStampManage manager;
    QVERIFY(manager.OnBtnMakeStamp());
    // The program runs on its own, so QTRY polls until the marker appears or the default timeout
    // ends.
    QTRY_VERIFY(QFile::exists(marker));
    QTRY_COMPARE(m_box->folder.ReadFile("started"), QByteArray("0\n")); // no arguments

    QFile::remove(m_box->folder.FilePath("Sigilo"));
    // Once the program is gone, starting fails and OnBtnMakeStamp returns false.
    QVERIFY(!manager.OnBtnMakeStamp());
}

QTEST_MAIN(TestStampManage)
#include "TestStampManage.moc"
