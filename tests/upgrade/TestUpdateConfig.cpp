/*
 * Drives CUpdateConfig over files written into a fresh TempProgramFolder for each test. Load
 * writes UpdateConfig.cfg and ModuleVer.cfg only when given non-null arrays, so a null QByteArray
 * stands for an absent file, and then builds the reader. Summary flattens a module list into one
 * string, so each data row can state the whole expected parse in one column. Rows cover the XML
 * and older key=value description forms and the refusal of names and folders that lead out of the
 * program folder. They also cover the dropping of modules already downloaded, the pending list,
 * and how SaveModuleVer writes, rewrites, sets aside or refuses the module list.
 */
#include "CUpdateConfig.h"
#include "GbkCodec.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// The upgrade description in both forms, the drop step against the local
// module list, the pending list and the writing of the module list.
class TestUpdateConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsXmlForm_data();
    void readsXmlForm();
    void readsOlderForm_data();
    void readsOlderForm();
    void dropsDownloadedFiles_data();
    void dropsDownloadedFiles();
    void listsPendingFiles_data();
    void listsPendingFiles();
    void savesModuleList_data();
    void savesModuleList();
    void keepsABrokenOrForeignModuleList();
    void savesOneFileAfterAnotherInTheSameList();
    void savesAnEmptyListThatReadsBack();

private:
    void CheckDescription();
    CUpdateConfig Load(const QByteArray& description, const QByteArray& moduleVer = QByteArray());
    // Made in init and destroyed in cleanup, so no file outlives its test.
    std::unique_ptr<TempProgramFolder> m_folder;
};

namespace
{
QString Summary(const UpgradeModuleList& modules)
{
    // Each module renders as name:size:isPack:url{files}, each file as name ver 'dir'
    // q<quietUpgrade> i<installed>, joined by " | " within a module and " ; " between modules. GBK
    // bytes are decoded so rows can give Unicode names, and an empty list gives an empty string.
    QStringList parts;
    for (const StuUpgradeModule& module : modules)
    {
        QStringList files;
        for (const StuUpgradeFile& file : module.files)
            files << QStringLiteral("%1 %2 '%3' q%4 i%5")
                         .arg(GbkCodec::ToUnicode(file.name), GbkCodec::ToUnicode(file.ver),
                              GbkCodec::ToUnicode(file.dir))
                         .arg(file.quietUpgrade)
                         .arg(file.installed ? 1 : 0);
        parts << QStringLiteral("%1:%2:%3:%4{%5}")
                     .arg(GbkCodec::ToUnicode(module.name))
                     .arg(module.size)
                     .arg(module.isPack ? 1 : 0)
                     .arg(GbkCodec::ToUnicode(module.url), files.join(QStringLiteral(" | ")));
    }
    return parts.join(QStringLiteral(" ; "));
}

QByteArray XmlDescription(const QByteArray& modules, const QByteArray& upgradeAttributes =
                                                         "globalVer=\"4.2.0.0\" compareMode=\"2\" "
                                                         "updateMode=\"3\" info=\"i\" isTest=\"1\"")
{
    // The Parameter block with MaxFSend 50 comes first, so every row built this way expects
    // maxFSend 50.
    return "<?xml version=\"1.0\"?>\n<Root><Parameter><MaxFSend>50</MaxFSend></Parameter>"
           "<Upgrade " +
           upgradeAttributes + ">" + modules + "</Upgrade></Root>";
}

QByteArray ModuleVer(const QByteArray& entries)
{
    return "<root><LocalList>" + entries + "</LocalList></root>";
}

// Older-form text padded with a line of its own to exactly length bytes.
QByteArray Padded(const QByteArray& lines, int length)
{
    // "pad=;\r\n" counts 7 bytes; for the 38 bytes of shortLines and length 100, fill is 55, and
    // 38+4+55+3 gives 100. A negative fill returns the lines unpadded.
    const int fill = length - lines.size() - int(strlen("pad=;\r\n"));
    return fill < 0 ? lines : lines + "pad=" + QByteArray(fill, 'x') + ";\r\n";
}

const QByteArray kTessaryModule =
    "<Module name=\"Tessary\" size=\"10\" isPack=\"0\" url=\"http://h/T\">"
    "<sonInfo name=\"Tessary\" size=\"10\" ver=\"4.9\" dir=\"\" quietUpgrade=\"0\"/></Module>";
} // namespace

void TestUpdateConfig::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    QVERIFY(m_folder->IsValid());
}

void TestUpdateConfig::cleanup()
{
    m_folder.reset();
}

CUpdateConfig TestUpdateConfig::Load(const QByteArray& description, const QByteArray& moduleVer)
{
    if (!description.isNull())
        m_folder->WriteFile(QStringLiteral("UpdateConfig.cfg"), description);
    if (!moduleVer.isNull())
        m_folder->WriteFile(QStringLiteral("ModuleVer.cfg"), moduleVer);
    const std::string dir = m_folder->AppDir();
    // The third argument is the base folder that CheckDescription expects GetBaseDir to return
    // unchanged.
    return CUpdateConfig(dir + "UpdateConfig.cfg", dir + "ModuleVer.cfg", dir);
}

// A description and what the reader makes of it.
void AddDescriptionColumns()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("modules");
    QTest::addColumn<QString>("globalVer");
    QTest::addColumn<int>("compareMode");
    QTest::addColumn<int>("updateMode");
    QTest::addColumn<int>("maxFSend");
}

void TestUpdateConfig::readsXmlForm_data()
{
    AddDescriptionColumns();

    // Expects backslashes in dir turned into slashes, isPack "true" read as 0 and quietUpgrade "x"
    // read as 0.
    QTest::newRow("two modules, folders with backslashes")
        << XmlDescription(
               "<Module name=\"core.rar\" size=\"300\" isPack=\"1\" url=\"http://h/c\">"
               "<sonInfo name=\"Tessary\" size=\"1\" ver=\"4.2\" dir=\"\" "
               "quietUpgrade=\"0\"/>"
               "<sonInfo name=\"libqtiff.so\" ver=\"1.1\" dir=\"plugins\\imageformats\\\" "
               "quietUpgrade=\"1\"/></Module>"
               "<Module name=\"Swapwell\" size=\"20\" isPack=\"true\" url=\"https://h/s\">"
               "<sonInfo name=\"Swapwell\" ver=\"2\" quietUpgrade=\"x\"/></Module>")
        << "core.rar:300:1:http://h/c{Tessary 4.2 '' q0 i0 | libqtiff.so 1.1 "
           "'plugins/imageformats/' q1 i0} ; Swapwell:20:0:https://h/s{Swapwell 2 '' q0 i0}"
        << "4.2.0.0" << 2 << 3 << 50;
    // Attributes left out of Upgrade read as 0, while MaxFSend still comes from Parameter.
    QTest::newRow("missing updateMode reads as 0")
        << XmlDescription(kTessaryModule, "globalVer=\"5\"")
        << "Tessary:10:0:http://h/T{Tessary 4.9 '' q0 i0}"
        << "5" << 0 << 0 << 50;
    // Without any Upgrade element updateMode stays 1, unlike the 0 that an Upgrade lacking the
    // attribute gives; MaxFSend -5 is kept as written.
    QTest::newRow("no Upgrade element")
        << QByteArray("<Root><Parameter><MaxFSend>-5</MaxFSend></Parameter></Root>") << ""
        << "" << 0 << 1 << -5;
    // The Module beside Upgrade is not read, and with no Parameter block maxFSend is 0.
    QTest::newRow("Module outside Upgrade is not read")
        << QByteArray("<Root><Upgrade globalVer=\"1\" updateMode=\"2\"/>" + kTessaryModule +
                      "</Root>")
        << ""
        << "1" << 0 << 2 << 0;
    // Text that does not parse gives no modules and updateMode 1, as a missing Upgrade does, with
    // maxFSend 0.
    QTest::newRow("not well formed") << QByteArray("<Root><Upgrade globalVer=\"1\">") << ""
                                     << "" << 0 << 1 << 0;
    // Read as the older form, whose defaults show here: updateMode 1 and maxFSend 1.
    QTest::newRow("root tag with attributes is the older form")
        << QByteArray("<Root a=\"1\"><Upgrade globalVer=\"1\">" + kTessaryModule +
                      "</Upgrade></Root>")
        << ""
        << "" << 0 << 1 << 1;
    // The byte 0x5C is the second half of one GBK character here and must not be taken as a
    // backslash; only the real trailing backslash in dir becomes a slash.
    QTest::newRow("GBK name whose second byte is a backslash")
        << XmlDescription("<Module name=\"\x95\x5c.dll\" size=\"1\" isPack=\"0\" url=\"http://h/\">"
                          "<sonInfo name=\"\x95\x5c.dll\" ver=\"1\" dir=\"\xb1\xed\\\" "
                          "quietUpgrade=\"1\"/></Module>")
        << QStringLiteral("昞.dll:1:0:http://h/{昞.dll 1 '表/' q1 i0}") << "4.2.0.0" << 2 << 3
        << 50;

    // Names and folders from the network never lead out of the program folder.
    const QByteArray good = "<sonInfo name=\"ok\" ver=\"1\" dir=\"\" quietUpgrade=\"1\"/>";
    // Each refused module comes before kTessaryModule, and every row expects Tessary alone: the
    // bad module is dropped and reading goes on.
    const struct
    {
        const char* row;
        QByteArray module;
    } refused[] = {
        {"module name with parent step",
         "<Module name=\"../x\" url=\"http://h/\">" + good + "</Module>"},
        {"module name with folder",
         "<Module name=\"a\\x\" url=\"http://h/\">" + good + "</Module>"},
        {"file name with folder",
         "<Module name=\"m\" url=\"http://h/\"><sonInfo name=\"bin/x\"/></Module>"},
        {"folder leaving the program folder",
         "<Module name=\"m\" url=\"http://h/\"><sonInfo name=\"x\" dir=\"..\\..\\\"/></Module>"},
        {"absolute folder",
         "<Module name=\"m\" url=\"http://h/\"><sonInfo name=\"x\" dir=\"/etc/\"/></Module>"},
    };
    for (const auto& row : refused)
        QTest::newRow(row.row) << XmlDescription(row.module + kTessaryModule)
                               << "Tessary:10:0:http://h/T{Tessary 4.9 '' q0 i0}"
                               << "4.2.0.0" << 2 << 3 << 50;
}

void TestUpdateConfig::readsXmlForm()
{
    CheckDescription();
}

void TestUpdateConfig::CheckDescription()
{
    // Both form tests share these columns; QTEST compares with the named column of the current
    // row.
    QFETCH(QByteArray, description);
    QFETCH(QString, modules);
    const CUpdateConfig config = Load(description);
    QCOMPARE(Summary(config.GetModuleList()), modules);
    // globalVer comes back as a std::string and is read as Latin-1 for the comparison.
    QTEST(QString::fromLatin1(config.GetGlobalVer().c_str()), "globalVer");
    QTEST(config.GetCompareMode(), "compareMode");
    QTEST(config.GetUpdateMode(), "updateMode");
    QTEST(config.GetMaxFSend(), "maxFSend");
    QCOMPARE(config.GetBaseDir(), m_folder->AppDir());
}

void TestUpdateConfig::readsOlderForm_data()
{
    AddDescriptionColumns();

    // Expected: grade gives compareMode 3, MaxFSend=-30 gives maxFSend 30, and patch fields run
    // name, size, url, version, isPack.
    const QByteArray two = "ver=4.2.0.0;\r\ngrade=3;\r\ntip=new;\r\nMaxFSend=-30;\r\n"
                           "patch0=Tessary,1234,http://h/T,4.2,0;\r\n"
                           "patch1=pack.rar,99,http://h/p,4.3,1;\r\n";
    QTest::newRow("two patches") << two
                                 << "Tessary:1234:0:http://h/T{Tessary 4.2 '' q0 i0} ; "
                                    "pack.rar:99:1:http://h/p{pack.rar 4.3 '' q0 i0}"
                                 << "4.2.0.0" << 3 << 1 << 30;
    const QByteArray shortLines = "ver=7;\r\npatch0=a,1,http://h/a,4.2,0;\r\n";
    // The older form is read only from 100 bytes up: one byte less and the same lines give nothing
    // at all.
    QTest::newRow("99 bytes read nothing") << Padded(shortLines, 99) << ""
                                           << "" << 0 << 1 << 1;
    QTest::newRow("100 bytes are read")
        << Padded(shortLines, 100) << "a:1:0:http://h/a{a 4.2 '' q0 i0}"
        << "7" << 0 << 1 << 1;
    // Patches are read from patch0 upward, so none is read here, though ver still is.
    QTest::newRow("patch1 without patch0")
        << Padded("ver=7;\r\npatch1=a,1,http://h/a,4.2,0;\r\n", 120) << ""
        << "7" << 0 << 1 << 1;
    QTest::newRow("empty field moves later fields forward")
        << Padded("patch0=a,,http://h/a,4.2,1;\r\n", 120) << "a:0:0:4.2{a 1 '' q0 i0}"
        << "" << 0 << 1 << 1;
    QTest::newRow("extra fields are ignored")
        << Padded("patch0=a,5,http://h/a,4.2,1,more,fields;\r\n", 120)
        << "a:5:1:http://h/a{a 4.2 '' q0 i0}"
        << "" << 0 << 1 << 1;
    // The row expects globalVer empty: the first ver= found sits inside xver=, and the later ver=2
    // is not reached.
    QTest::newRow("key only as end of a longer key first")
        << Padded("xver=1;\r\nver=2;\r\n", 120) << ""
        << "" << 0 << 1 << 1;
    // grade=3; after the padding has no line end, so it is not read and compareMode stays 0.
    QTest::newRow("value without its end") << Padded("ver=2;\r\n", 120) + "grade=3;"
                                           << ""
                                           << "2" << 0 << 1 << 1;
    // The trailing byte makes the name invalid GBK, and the whole patch is dropped.
    QTest::newRow("module name that is not GBK refused")
        << Padded("patch0=a\x81,1,http://h/a,4.2,0;\r\n", 120) << ""
        << "" << 0 << 1 << 1;
    QTest::newRow("module name with folder refused")
        << Padded("patch0=..\\Tessary,1,http://h/a,4.2,0;\r\n", 120) << ""
        << "" << 0 << 1 << 1;
    // A null array means Load writes no description file.
    QTest::newRow("no file") << QByteArray() << ""
                             << "" << 0 << 1 << 1;
}

void TestUpdateConfig::readsOlderForm()
{
    CheckDescription();
}

void TestUpdateConfig::dropsDownloadedFiles_data()
{
    QTest::addColumn<QByteArray>("moduleVer");
    QTest::addColumn<QString>("modules");

    const QString kept = "Tessary:10:0:http://h/T{Tessary 4.9 '' q0 i0}";
    auto entry = [](const char* name, const char* version, const char* down)
    {
        return QByteArray("<module N=\"") + name + "\" Down=\"" + down + "\" V=\"" + version +
               "\" isPack=\"0\" PackPath=\"\" UpFinish=\"0\"/>";
    };
    // A module is dropped when the list holds it as downloaded with a version not older than the
    // one offered.
    QTest::newRow("same version downloaded") << ModuleVer(entry("Tessary", "4.9", "1")) << "";
    // 4.10 counts as newer than 4.9, so versions are not compared as plain strings.
    QTest::newRow("installed 4.10 is newer than 4.9")
        << ModuleVer(entry("Tessary", "4.10", "1")) << "";
    QTest::newRow("older version downloaded") << ModuleVer(entry("Tessary", "4.8", "1")) << kept;
    QTest::newRow("not downloaded") << ModuleVer(entry("Tessary", "4.9", "0")) << kept;
    // Down must be exactly 1, and names match only in the same letter case.
    QTest::newRow("Down with a blank") << ModuleVer(entry("Tessary", "4.9", "1 ")) << kept;
    QTest::newRow("name in other letter case") << ModuleVer(entry("tessary", "4.9", "1")) << kept;
    // A missing or broken list drops nothing.
    QTest::newRow("no module list") << QByteArray() << kept;
    QTest::newRow("module list not well formed") << QByteArray("<root><LocalList>") << kept;
}

void TestUpdateConfig::dropsDownloadedFiles()
{
    QFETCH(QByteArray, moduleVer);
    QFETCH(QString, modules);
    QCOMPARE(Summary(Load(XmlDescription(kTessaryModule), moduleVer).GetModuleList()), modules);
}

void TestUpdateConfig::listsPendingFiles_data()
{
    QTest::addColumn<QByteArray>("moduleVer");
    QTest::addColumn<QString>("pending");

    // The pending files come back as one module named upgrade, with no size or url; d has no
    // UpFinish yet counts as pending, and PackPath becomes dir with slashes.
    QTest::newRow("downloaded, installed and not downloaded")
        << ModuleVer("<module N=\"a\" Down=\"1\" V=\"1\" PackPath=\"\" UpFinish=\"0\"/>"
                     "<module N=\"b\" Down=\"1\" V=\"1\" PackPath=\"\" UpFinish=\"1\"/>"
                     "<module N=\"c\" Down=\"0\" V=\"1\" PackPath=\"\" UpFinish=\"0\"/>"
                     "<module N=\"d\" Down=\"1\" V=\"2\" PackPath=\"sub\\\"/>")
        << "upgrade:0:0:{a 1 '' q0 i0 | d 2 'sub/' q0 i0}";
    QTest::newRow("nothing pending")
        << ModuleVer("<module N=\"b\" Down=\"1\" V=\"1\" PackPath=\"\" UpFinish=\"1\"/>") << "";
    // An entry whose name or PackPath leads out of the program folder is skipped; the rest are
    // still listed.
    QTest::newRow("unsafe entries are skipped")
        << ModuleVer("<module N=\"../a\" Down=\"1\" V=\"1\" PackPath=\"\" UpFinish=\"0\"/>"
                     "<module N=\"b\" Down=\"1\" V=\"1\" PackPath=\"../\" UpFinish=\"0\"/>"
                     "<module N=\"c\" Down=\"1\" V=\"1\" PackPath=\"\" UpFinish=\"0\"/>")
        << "upgrade:0:0:{c 1 '' q0 i0}";
    QTest::newRow("no module list") << QByteArray() << "";
    // The root must be lowercase root; under Root nothing is read.
    QTest::newRow("wrong root") << QByteArray("<Root><LocalList><module N=\"a\" Down=\"1\"/>"
                                              "</LocalList></Root>")
                                << "";
}

void TestUpdateConfig::listsPendingFiles()
{
    QFETCH(QByteArray, moduleVer);
    QFETCH(QString, pending);
    const UpgradeModuleList list = Load(QByteArray(), moduleVer).GetPendingModules();
    QCOMPARE(Summary(list), pending);
    // The pending module is marked as downloaded.
    if (!list.empty())
        QVERIFY(list.front().downloaded);
}

void TestUpdateConfig::savesModuleList_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("new list") << QByteArray()
                              << QStringList{R"(<module N="x" Down="1" V="4.2" isPack="0" )"
                                             R"(PackPath="sub/" UpFinish="0" />)"};
    QTest::newRow("entry rewritten in place, others untouched")
        << ModuleVer(R"(<module N="a" Down="0" V="1" isPack="0" PackPath="" UpFinish="1"/>)"
                     R"(<module UpFinish="1" N="x" isPack="1" V="1" Down="0" PackPath=""/>)"
                     R"(<module N="z" Down="1" V="9" isPack="0" PackPath="" UpFinish="0"/>)")
        << QStringList{R"(<module N="a" Down="0" V="1" isPack="0" PackPath="" UpFinish="1" />)",
                       R"(<module UpFinish="0" N="x" isPack="0" V="4.2" Down="1" )"
                       R"(PackPath="sub/" />)",
                       R"(<module N="z" Down="1" V="9" isPack="0" PackPath="" UpFinish="0" />)"};
    QTest::newRow("new entry after the last")
        << ModuleVer(R"(<module N="a" Down="0" V="1" isPack="0" PackPath="" UpFinish="1"/>)")
        << QStringList{R"(<module N="a" Down="0" V="1" isPack="0" PackPath="" UpFinish="1" />)",
                       R"(<module N="x" Down="1" V="4.2" isPack="0" PackPath="sub/" )"
                       R"(UpFinish="0" />)"};
}

void TestUpdateConfig::savesModuleList()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, entries);
    const CUpdateConfig config = Load(QByteArray(), before);
    StuUpgradeModule module;
    module.downloaded = true;
    module.isPack = true;
    StuUpgradeFile file;
    file.name = "x";
    file.ver = "4.2";
    file.dir = "sub/";
    module.files = {file};
    // The saved entry is x with version 4.2 and folder sub/; each row states how it joins what was
    // there before.
    QVERIFY(config.SaveModuleVer({module}));

    const QByteArray after = m_folder->ReadFile(QStringLiteral("ModuleVer.cfg"));
    // The saved list begins with a UTF-8 byte order mark.
    QVERIFY(after.startsWith("\xEF\xBB\xBF"));
    const QRegularExpression element(QStringLiteral("<module [^>]*>"));
    QStringList found;
    for (auto it = element.globalMatch(QString::fromUtf8(after)); it.hasNext();)
        found << it.next().captured(0).replace(QStringLiteral("\"/>"), QStringLiteral("\" />"));
    QCOMPARE(found, entries);
}

void TestUpdateConfig::keepsABrokenOrForeignModuleList()
{
    const QByteArray broken = "<root><LocalList><module N=\"a\"";
    const CUpdateConfig config = Load(QByteArray(), broken);
    StuUpgradeModule module;
    module.files = {StuUpgradeFile{"x", 0, "1", "", 0, false, ""}};
    QVERIFY(config.SaveModuleVer({module}));
    // A list that does not parse is kept byte for byte in ModuleVer.cfg.bad, and a new list is
    // written in its place.
    QCOMPARE(m_folder->ReadFile(QStringLiteral("ModuleVer.cfg.bad")), broken);
    QVERIFY(m_folder->ReadFile(QStringLiteral("ModuleVer.cfg")).contains("N=\"x\""));

    // A list under another root is left as it is.
    const QByteArray foreign = "<Root><LocalList/></Root>";
    m_folder->WriteFile(QStringLiteral("ModuleVer.cfg"), foreign);
    // Under a root named Root the save fails and the file is left untouched.
    QVERIFY(!config.SaveModuleVer({module}));
    QCOMPARE(m_folder->ReadFile(QStringLiteral("ModuleVer.cfg")), foreign);
}

void TestUpdateConfig::savesOneFileAfterAnotherInTheSameList()
{
    // What the update helper does: the same list saved again after each file.
    const CUpdateConfig config = Load(QByteArray(), QByteArray());
    StuUpgradeModule module;
    module.downloaded = true;
    module.files = {StuUpgradeFile{"a", 0, "1", "", 0, false, ""},
                    StuUpgradeFile{"b", 0, "1", "", 0, false, ""}};
    QVERIFY(config.SaveModuleVer({module}));
    // The second save marks a installed in the same list, so only b stays pending.
    module.files[0].installed = true;
    QVERIFY(config.SaveModuleVer({module}));
    const UpgradeModuleList pending = config.GetPendingModules();
    QCOMPARE(Summary(pending), QStringLiteral("upgrade:0:0:{b 1 '' q0 i0}"));
}

void TestUpdateConfig::savesAnEmptyListThatReadsBack()
{
    // Nothing downloaded yet, as when the server offers no module: the list
    // written must read back, or the next save keeps it aside as broken and
    // drops a broken list kept aside before.
    const QByteArray keptAside = "<root><LocalList><module N=\"a\"";
    m_folder->WriteFile(QStringLiteral("ModuleVer.cfg.bad"), keptAside);
    const CUpdateConfig config = Load(QByteArray(), QByteArray());
    QVERIFY(config.SaveModuleVer({}));
    // The second save has to read back what the first wrote; otherwise it would move that list to
    // .bad over keptAside.
    QVERIFY(config.SaveModuleVer({}));
    QCOMPARE(m_folder->ReadFile(QStringLiteral("ModuleVer.cfg.bad")), keptAside);
    QVERIFY(m_folder->ReadFile(QStringLiteral("ModuleVer.cfg")).contains("<LocalList"));
}

QTEST_GUILESS_MAIN(TestUpdateConfig)
#include "TestUpdateConfig.moc"
