/*
 * Checks the CExFun helpers: bounded string copy, TIFF page counts and the verdict on a received
 * TIFF's directories, the message sink, workbook-to-CSV conversion, registry values kept in a
 * file, autostart entries, and small conversions. The helpers take and return GBK byte strings, so
 * text and paths are converted with GbkCodec on the way in and out. Each test works in its own
 * TempProgramFolder. G4File writes TIFF files by hand so they can claim sizes that no real file
 * would have. The memory test reads and resets the kernel's peak resident size through /proc.
 */
#include "CExFun.h"
#include "GbkCodec.h"
#include "MessageBoxRecorder.h"
#include "Registry.h"
#include "SpreadsheetConverter.h"
#include "TempProgramFolder.h"
#include "TiffFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUrl>
#include <QtTest>

#include <cstring>

namespace
{
// The helpers take narrow strings in GBK, so the test's Unicode text is converted first.
std::string Gbk(const QString& text)
{
    return GbkCodec::FromUnicode(text);
}

QString DataFile(const char* name)
{
    // FAX_TEST_DATA_DIR is a string literal joined to "/" at compile time.
    return QStringLiteral(FAX_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

// Appends the low size bytes of value, least significant first. For example, 8 with size 4 gives
// 08 00 00 00. Higher bytes are dropped.
void PutLittleEndian(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// A one-page G4 TIFF as a server could send it, written byte by byte so
// that it may state anything: its directory names width x height dots in one
// strip of stripBytes, of which only keptBytes follow in the file.
QByteArray G4File(quint32 width, quint32 height, quint32 stripBytes, quint32 keptBytes)
{
    struct Entry
    {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        quint32 value;
    };
    // Strip data starts right after the directory: 8 header bytes, a 2-byte entry count, nine
    // 12-byte entries and a 4-byte zero next-directory offset, so 122.
    const quint32 dataOffset = 8 + 2 + 9 * 12 + 4;
    // Rows per strip is raised to 1 when height is 0, so the zero-rows case differs only in its
    // height.
    const Entry entries[] = {
        {256, 4, width},     {257, 4, height},     {258, 3, 1}, {259, 3, 4},
        {262, 3, 0},         {273, 4, dataOffset}, {277, 3, 1}, {278, 4, qMax<quint32>(height, 1)},
        {279, 4, stripBytes}};
    // The little-endian TIFF signature, followed by the offset 8 of the first directory.
    QByteArray bytes("II*\0", 4);
    PutLittleEndian(bytes, 8, 4);
    PutLittleEndian(bytes, 9, 2);
    for (const Entry& entry : entries)
    {
        PutLittleEndian(bytes, entry.tag, 2);
        PutLittleEndian(bytes, entry.type, 2);
        // Each entry holds one value, placed directly in its 4-byte value field.
        PutLittleEndian(bytes, 1, 4);
        PutLittleEndian(bytes, entry.value, 4);
    }
    PutLittleEndian(bytes, 0, 4);
    // Only keptBytes zero bytes follow. When keptBytes is below stripBytes, the directory claims
    // more data than the file holds.
    bytes.append(QByteArray(int(keptBytes), '\0'));
    return bytes;
}

// Peak resident memory since the last reset, in KB; -1 where the kernel
// keeps none.
qint64 PeakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line like "VmHWM:   1234 kB" gives 1234. A line with no number gives 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Succeeds only if the file opens and the single byte is written.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
} // namespace

class TestCExFun : public QObject
{
    Q_OBJECT

private slots:
    void strCopyNIsBoundedAndTerminated_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("written");
        QTest::addColumn<QByteArray>("result");
        // The returned count includes the terminator. In "cut", 9 characters plus the terminator
        // fill the 10 bytes and 10 is returned. In "fits", "abc" gives 4. With one byte only the
        // terminator is written and 1 is returned.
        QTest::newRow("cut") << 10 << QByteArray("0123456789abcde") << 10
                             << QByteArray("012345678");
        QTest::newRow("fits") << 10 << QByteArray("abc") << 4 << QByteArray("abc");
        QTest::newRow("exact") << 4 << QByteArray("abc") << 4 << QByteArray("abc");
        QTest::newRow("one byte") << 1 << QByteArray("abc") << 1 << QByteArray("");
    }
    void strCopyNIsBoundedAndTerminated()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, source);
        QFETCH(int, written);
        QFETCH(QByteArray, result);
        char buffer[16];
        // The buffer is filled with '#' so any write past size shows. size is at most 10, so
        // buffer[size] lies inside the 16 bytes.
        std::memset(buffer, '#', sizeof buffer);
        QCOMPARE(CExFun::StrCopyN(buffer, source.constData(), size), written);
        QCOMPARE(QByteArray(buffer), result);
        QCOMPARE(buffer[size], '#'); // nothing beyond the given size
    }

    void strCopyNWithoutRoomWritesNothing()
    {
        char buffer[4] = {'#', '#', '#', '#'};
        // With a size of 0, nothing is written, not even a terminator, and 0 is returned.
        QCOMPARE(CExFun::StrCopyN(buffer, "abc", 0), 0);
        QCOMPARE(buffer[0], '#');
    }

    void countsTiffPages()
    {
        TempProgramFolder folder;
        // A Chinese file name checks that the GBK path is converted back before the file is
        // opened.
        const QString one = folder.FilePath(QStringLiteral("一页.tif"));
        const QString three = folder.FilePath(QStringLiteral("three.tif"));
        QVERIFY(TiffFixture::Write(one, {TiffFixture::Fax()}));
        QVERIFY(TiffFixture::Write(three,
                                   {TiffFixture::Fax(), TiffFixture::Fax(), TiffFixture::Fax()}));
        QVERIFY(folder.WriteFile(QStringLiteral("note.tif"), "not a picture at all"));
        QCOMPARE(CExFun::CountTiffPages(GbkCodec::PathToGbk(one)), 1);
        QCOMPARE(CExFun::CountTiffPages(GbkCodec::PathToGbk(three)), 3);
        // A file that is not a TIFF, a missing file and an empty path all count as 0 pages.
        QCOMPARE(CExFun::CountTiffPages(folder.AppDir() + "note.tif"), 0);
        QCOMPARE(CExFun::CountTiffPages(folder.AppDir() + "missing.tif"), 0);
        QCOMPARE(CExFun::CountTiffPages(""), 0);
    }

    // A received fax is judged by its directories before anything is
    // decoded: a page no view can read, an empty page and data past the end
    // of the file are refused with the reason; real fax pages pass.
    void tiffHeaderVerdict_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");
        const QString tooLarge = QStringLiteral("第 1 页声称有 %1 x %2 点,超出了能读取的页面大小");
        QTest::newRow("65000 x 65000")
            << G4File(65000, 65000, 64, 64) << tooLarge.arg(65000).arg(65000);
        QTest::newRow("1728 x 4000000")
            << G4File(1728, 4000000, 64, 64) << tooLarge.arg(1728).arg(4000000);
        QTest::newRow("zero rows")
            << G4File(1728, 0, 64, 64) << QStringLiteral("收到的不是可读的TIFF图像");
        QTest::newRow("strip past the end of the file")
            << G4File(1728, 2292, 5000, 1200) << QStringLiteral("第 1 页的图像数据已损坏或不完整");
        QTest::newRow("directory cut off")
            << G4File(1728, 2292, 64, 64).left(60) << QStringLiteral("收到的不是可读的TIFF图像");
        QTest::newRow("not a TIFF")
            << QByteArray(3000, 'x') << QStringLiteral("收到的不是可读的TIFF图像");
        // A G4 row takes a bit at least: 4000 rows take 500 bytes.
        QTest::newRow("long page of 1728 x 4000 dots") << G4File(1728, 4000, 600, 600) << "";
        QTest::newRow("1728 x 4000 dots in 64 bytes")
            << G4File(1728, 4000, 64, 64)
            << QStringLiteral("第 1 页声称有 1728 x 4000 点,但它的图像数据只有 64 字节");
        // Larger than a fax page, shown scaled down.
        QTest::newRow("A4 scanned at 600 dpi") << G4File(4958, 7017, 2000, 2000) << "";
    }
    void tiffHeaderVerdict()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        TempProgramFolder folder;
        QVERIFY(folder.WriteFile(QStringLiteral("in.tif"), file));
        const QString verdict =
            GbkCodec::ToUnicode(CExFun::TiffHeaderProblem(folder.AppDir() + "in.tif"));
        // An empty expected problem demands no verdict at all. Otherwise the verdict need only
        // contain the expected text.
        if (problem.isEmpty())
            QCOMPARE(verdict, QString());
        else
            QVERIFY2(verdict.contains(problem), qPrintable(verdict));
    }

    void realFaxPagesPass_data()
    {
        QTest::addColumn<int>("yDpi");
        QTest::addColumn<int>("pages");
        QTest::newRow("standard, one page") << 98 << 1;
        QTest::newRow("fine, three pages") << 196 << 3;
    }
    void realFaxPagesPass()
    {
        QFETCH(int, yDpi);
        QFETCH(int, pages);
        TempProgramFolder folder;
        TiffFixture::Page page = TiffFixture::Fax(204, yDpi);
        // The page height is set per vertical resolution: 1143 rows at 98 dpi, 2292 at 196.
        page.height = yDpi == 98 ? 1143 : 2292;
        QVERIFY(TiffFixture::Write(folder.FilePath(QStringLiteral("in.tif")),
                                   QVector<TiffFixture::Page>(pages, page)));
        QCOMPARE(GbkCodec::ToUnicode(CExFun::TiffHeaderProblem(folder.AppDir() + "in.tif")),
                 QString());
    }

    // The page of 65000 x 65000 dots would be half a gigabyte as one-bit
    // dots: judging it must not come near that.
    void hugePageCostsNoMemory()
    {
        TempProgramFolder folder;
        QVERIFY(folder.WriteFile(QStringLiteral("in.tif"), G4File(65000, 65000, 64, 64)));
        // Skipped where the peak cannot be reset or read, since the growth could not be measured.
        if (!ResetPeakMemory() || PeakMemoryKb() < 0)
            QSKIP("the kernel keeps no resettable peak of resident memory here");
        const qint64 before = PeakMemoryKb();
        QVERIFY(!CExFun::TiffHeaderProblem(folder.AppDir() + "in.tif").empty());
        // The peak may grow by less than 32 * 1024 KB, which is 32 MB.
        QVERIFY2(PeakMemoryKb() - before < 32 * 1024,
                 qPrintable(QString::number(PeakMemoryKb() - before)));
    }

    void showMessageGoesThroughTheSink()
    {
        MessageBoxRecorder recorder;
        // The text goes in as GBK and must reach the recorder as the same Unicode text.
        CExFun::ShowMessage(Gbk(QStringLiteral("找不到文件")).c_str());
        QCOMPARE(recorder.Texts(), QStringList{QStringLiteral("找不到文件")});
        // Never a blank title: the program's name stands there.
        QCOMPARE(recorder.Titles(), QStringList{QCoreApplication::applicationName()});
    }

    // The sheet a spreadsheet application saves, and the first sheet with the
    // wanted title when that one lacks it. Workbooks of data/make_workbooks.py.
    void xlsBecomesCsvOfTheSavedSheet_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QString>("wantedTitle");
        QTest::addColumn<QString>("csv");
        // Expected CSV uses CRLF line ends. Fields holding a comma or quote are quoted, with
        // quotes doubled, and an empty cell stays empty.
        const QString contacts = QStringLiteral("姓名,传真\r\n张三,01088886666\r\n");
        QTest::newRow("one sheet shown; quotes, numbers, an empty cell")
            << "contacts.xls" << QString()
            << QStringLiteral("姓名,传真,备注\r\n张三,01088886666,北京\r\n\"Li, "
                              "Si\",12345,\"say \"\"hi\"\"\"\r\n王五,,1.5\r\n");
        QTest::newRow("saved on the second sheet") << "active-second.xls" << QString() << contacts;
        QTest::newRow("saved sheet has the title")
            << "active-second.xls" << QStringLiteral("传真") << contacts;
        QTest::newRow("saved on notes, no title wanted")
            << "active-no-fax.xls" << QString() << QStringLiteral("备注\r\n请勿修改\r\n");
        QTest::newRow("saved on notes: first visible sheet with the title")
            << "active-no-fax.xls" << QStringLiteral("传真") << contacts;
        QTest::newRow("no sheet has the title: the saved one")
            << "no-fax-anywhere.xls" << QStringLiteral("传真") << QStringLiteral("b\r\n2\r\n");
        QTest::newRow("numbers whole, a name GBK lacks intact")
            << "numbers.xls" << QString()
            << QStringLiteral("姓名,传真\r\n甲,1065521234\r\n乙,8613800138000\r\n\u3400乙,"
                              "075588886666\r\n丙,65521234.5\r\n");
    }
    void xlsBecomesCsvOfTheSavedSheet()
    {
        QFETCH(QString, workbook);
        QFETCH(QString, wantedTitle);
        QFETCH(QString, csv);
        TempProgramFolder folder;
        const std::string out = folder.AppDir() + "temp.csv";
        QCOMPARE(CExFun::XlsToCsv(GbkCodec::PathToGbk(DataFile(qPrintable(workbook))).c_str(),
                                  out.c_str(), Gbk(wantedTitle).c_str()),
                 0);
        QCOMPARE(folder.ReadFile(QStringLiteral("temp.csv")),
                 QTextCodec::codecForName("GB18030")->fromUnicode(csv));
    }

    void damagedWorkbookGivesNoCsv()
    {
        TempProgramFolder folder;
        QFile good(DataFile("contacts.xls"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        // Only the first half of a valid workbook is written, so the file is damaged, not of
        // another format.
        QVERIFY(folder.WriteFile(QStringLiteral("cut.xls"), good.read(good.size() / 2)));
        // The office program path names a file that does not exist, so no conversion through it
        // can succeed.
        SpreadsheetConverter::SetOfficeProgram(folder.FilePath(QStringLiteral("no-office")));
        const std::string csv = folder.AppDir() + "temp.csv";
        const int result = CExFun::XlsToCsv((folder.AppDir() + "cut.xls").c_str(), csv.c_str());
        SpreadsheetConverter::SetOfficeProgram(QString());
        // Damaged, not of another format: no office program is asked.
        QCOMPARE(result, 0);
        QVERIFY(!QFile::exists(folder.FilePath(QStringLiteral("temp.csv"))));
    }

    void missingWorkbookGivesNoCsv()
    {
        TempProgramFolder folder;
        const std::string csv = folder.AppDir() + "temp.csv";
        QCOMPARE(CExFun::XlsToCsv((folder.AppDir() + "gone.xls").c_str(), csv.c_str()), 0);
        QVERIFY(!QFile::exists(folder.FilePath(QStringLiteral("temp.csv"))));
    }

    void otherWorkbooksNeedTheOfficeProgram()
    {
        TempProgramFolder folder;
        // Starts with a ZIP signature rather than an .xls one, so it counts as another format.
        QVERIFY(folder.WriteFile(QStringLiteral("book.xlsx"), "PK\x03\x04 not biff"));
        const std::string book = folder.AppDir() + "book.xlsx";
        const std::string csv = folder.AppDir() + "temp.csv";

        SpreadsheetConverter::SetOfficeProgram(folder.FilePath(QStringLiteral("no-office")));
        // 3 comes back when the office program cannot be run, and no CSV is left behind.
        QCOMPARE(CExFun::XlsToCsv(book.c_str(), csv.c_str()), 3);
        QVERIFY(!QFile::exists(folder.FilePath(QStringLiteral("temp.csv"))));

        // An office program that saves the workbook as "<outdir>/<name>.xls":
        // the sheet is then chosen as in any .xls.
        const QString office = folder.FilePath(QStringLiteral("office"));
        // The script takes its fifth argument as the output folder and its sixth as the workbook.
        // It copies a known .xls there under the workbook's base name.
        QVERIFY(folder.WriteFile(QStringLiteral("office"),
                                 "#!/bin/sh\nname=$(basename \"$6\")\n"
                                 "cp \"" +
                                     QFile::encodeName(DataFile("active-no-fax.xls")) +
                                     "\" \"$5/${name%.*}.xls\"\n"));
        QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SpreadsheetConverter::SetOfficeProgram(office);
        // The copied workbook was saved on a notes sheet, so the wanted title picks the first
        // visible sheet with that title, giving the contacts.
        QCOMPARE(CExFun::XlsToCsv(book.c_str(), csv.c_str(), Gbk(QStringLiteral("传真")).c_str()),
                 0);
        QCOMPARE(folder.ReadFile(QStringLiteral("temp.csv")),
                 GbkCodec::FromUnicodeBytes(QStringLiteral("姓名,传真\r\n张三,01088886666\r\n")));
        SpreadsheetConverter::SetOfficeProgram(QString());
    }

    // A workbook of another format through the real LibreOffice: the sheet
    // the workbook was saved on is kept.
    void otherFormatsKeepTheirSavedSheet()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed");
        TempProgramFolder folder;
        // A throwaway profile keeps LibreOffice away from the user's own profile.
        QTemporaryDir profile;
        QProcess office;
        office.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                                   QUrl::fromLocalFile(profile.path()).toString(),
                               QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                               QStringLiteral("xlsx"), QStringLiteral("--outdir"), folder.Path(),
                               DataFile("active-second.xls")});
        // A first start in a new profile takes minutes on a loaded machine.
        QVERIFY(office.waitForFinished(480000));
        const std::string xlsx = folder.AppDir() + "active-second.xlsx";
        QVERIFY(QFile::exists(GbkCodec::PathFromGbk(xlsx)));
        const std::string csv = folder.AppDir() + "temp.csv";
        // The .xlsx made from active-second.xls must still yield the second sheet, the one it was
        // saved on.
        QCOMPARE(CExFun::XlsToCsv(xlsx.c_str(), csv.c_str()), 0);
        QCOMPARE(folder.ReadFile(QStringLiteral("temp.csv")),
                 GbkCodec::FromUnicodeBytes(QStringLiteral("姓名,传真\r\n张三,01088886666\r\n")));
    }

    void registryValuesLiveInTheProgramFolder()
    {
        TempProgramFolder folder;
        const std::string key = "Software\\Vexo\\Tessary";
        // An empty key or an empty value name is refused.
        QVERIFY(!CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE, "", "Version", "4.1"));
        QVERIFY(!CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE, key, "", "4.1"));
        QVERIFY(CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE, key, "Version", "4.1.0.0"));
        Registry registry(GbkCodec::PathFromGbk(CExFun::RegistryFile()));
        // The file's reader finds the value under a key written with slashes.
        QCOMPARE(registry.Value(REG_ROOT_LOCAL_MACHINE, QStringLiteral("Software/Vexo/Tessary"),
                                QStringLiteral("Version")),
                 QStringLiteral("4.1.0.0"));
        // A value set under the machine root is not seen under the current user.
        QVERIFY(registry
                    .Value(REG_ROOT_CURRENT_USER, QString::fromStdString(key),
                           QStringLiteral("Version"))
                    .isEmpty());
        // Setting an empty value removes it. The first removal returns true, and a second one,
        // with nothing left to remove, returns false.
        QVERIFY(CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE, key, "Version", ""));
        QVERIFY(!CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE, key, "Version", ""));
        QVERIFY(registry
                    .Value(REG_ROOT_LOCAL_MACHINE, QString::fromStdString(key),
                           QStringLiteral("Version"))
                    .isEmpty());
    }

    // The value that starts the client with the desktop becomes an
    // autostart entry; a name or value that would reach beyond it is refused.
    void runValueBecomesAnAutostartEntry()
    {
        TempProgramFolder folder;
        // The earlier value is kept so it can be put back, or unset if there was none, at the end.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.FilePath(QStringLiteral("config")).toUtf8());
        const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        const std::string command = "\"" + folder.AppDir() + "Tessary\" -startup 100%";
        QVERIFY(CExFun::SetRegValue(REG_ROOT_CURRENT_USER, run, "Tessary", command));
        const QString entry = folder.FilePath(QStringLiteral("config/autostart/Tessary.desktop"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        file.close();
        QVERIFY(content.startsWith("[Desktop Entry]\n"));
        // The % in the command is doubled in the Exec line, as desktop entries need.
        QVERIFY(content.contains(QByteArray::fromStdString("\nExec=\"" + folder.AppDir() +
                                                           "Tessary\" -startup 100%%\n")));
        Registry registry(GbkCodec::PathFromGbk(CExFun::RegistryFile()));
        QCOMPARE(registry.Value(REG_ROOT_CURRENT_USER, QString::fromStdString(run),
                                QStringLiteral("Tessary")),
                 QString::fromStdString(command));
        // No Registry.ini may appear in the program folder.
        QVERIFY(!QFile::exists(folder.FilePath(QStringLiteral("Registry.ini"))));

        // A name that would climb out of the autostart folder, and a value with a newline that
        // would add its own line, are both refused.
        QVERIFY(!CExFun::SetRegValue(REG_ROOT_CURRENT_USER, run, "../evil", command));
        QVERIFY(!CExFun::SetRegValue(REG_ROOT_CURRENT_USER, run, "Other", "a\nHidden=true"));
        // An empty value deletes the entry file. Deleting again returns false.
        QVERIFY(CExFun::SetRegValue(REG_ROOT_CURRENT_USER, run, "Tessary", ""));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!CExFun::SetRegValue(REG_ROOT_CURRENT_USER, run, "Tessary", ""));
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void smallConversions()
    {
        const std::vector<unsigned char> bytes{'a', 0, 'b', 0};
        // Zero bytes are kept, so the result is 4 bytes long.
        QCOMPARE(CExFun::BytesToString(bytes), std::string("a\0b\0", 4));
        // The digest comes back as upper-case hex.
        QCOMPARE(CExFun::GetMD5Upper("abc"), std::string("900150983CD24FB0D6963F7D28E17F72"));
        QVERIFY(!CExFun::GetErrorText(2).empty());
    }
};

QTEST_GUILESS_MAIN(TestCExFun)
#include "TestCExFun.moc"
