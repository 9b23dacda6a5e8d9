#include "CObjDocConvert.h"
#include "ConversionFixtures.h"
#include "FaxTiffPages.h"
#include "GbkCodec.h"
#include "PageWatch.h"
#include "WholeFaxMark.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tiffio.h>

using namespace ConversionFixtures;

// The conversion wrapper on the real converter; the print system is a
// stand-in lpstat that knows the queue "eFax" or not.
class TestDocConvert : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void resultTexts_data();
    void resultTexts();
    void pagesInListOrder_data();
    void pagesInListOrder();
    void failureStopsTheOthers();
    void pdfsInPageRangesWherePaying_data();
    void pdfsInPageRangesWherePaying();
    void missingDocumentStopsEarly_data();
    void missingDocumentStopsEarly();
    void emptyList();
    void failures_data();
    void failures();
    void printerGoneExplainsFailure_data();
    void printerGoneExplainsFailure();
    void targetReplacedOnlyWhenComplete();
    void convertOneLeavesNoText();
    void progressCountsPagesInsideOnePdf_data();
    void progressCountsPagesInsideOnePdf();
    void writtenPagesOfAFileBeingWritten_data();
    void writtenPagesOfAFileBeingWritten();
    void faxesTheClientWroteJoinAsTheyAre();
    void changedFaxIsCheckedAgain();
    void stripsChangedInPlaceAreCaught_data();
    void stripsChangedInPlaceAreCaught();

private:
    std::string Path(const QString& name) const { return GbkCodec::PathToGbk(m_work + name); }
    std::string Native(const QString& name) const
    {
        return QFile::encodeName(m_work + name).toStdString();
    }
    std::string Text(const QString& text) const { return GbkCodec::FromUnicode(text); }
    // The failure text: the code with its text, or with the cause the
    // converter found when there is one.
    std::string FailureText(int code, const QString& cause = QString()) const
    {
        return Text(QStringLiteral("转换失败[%1],原因如下:\n\n").arg(code)) +
               (cause.isEmpty() ? CObjDocConvert::GetResultText(code) : Text(cause));
    }
    // The failure text of a document the converter could say nothing more
    // of: the code's text, after the file's name.
    std::string NamedFailureText(int code, const QString& name) const
    {
        return FailureText(code, QStringLiteral("文件“%1”:").arg(name) +
                                     GbkCodec::ToUnicode(CObjDocConvert::GetResultText(code)));
    }
    CObjDocConvert MakeConverter(bool printerInstalled) const;
    QString PageSignature(const QString& name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_tools;
    QString m_work;
};

void TestDocConvert::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_tools = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_tools->isValid());
    m_work = m_dir->path() + '/';
    // lpstat -p NAME: known when a marker file "queue-NAME" is there.
    QVERIFY(MakeScript(m_tools->filePath("lpstat"),
                       "[ \"$1\" = -p ] && [ -e \"$(dirname \"$0\")/queue-$2\" ]\n"));
}

CObjDocConvert TestDocConvert::MakeConverter(bool printerInstalled) const
{
    if (printerInstalled)
        MakeText(m_tools->filePath("queue-eFax"), "");
    else
        QFile::remove(m_tools->filePath("queue-eFax"));
    PrintSpooler::Tools tools;
    tools.lpstat = m_tools->filePath("lpstat");
    CObjDocConvert convert(GbkCodec::PathToGbk(m_work));
    convert.SetSpooler(PrintSpooler(tools));
    return convert;
}

// The row counts of a TIFF's pages, which tell the test documents apart.
QString TestDocConvert::PageSignature(const QString& name) const
{
    QStringList rows;
    for (const PageInfo& page : ReadPages(m_work + name))
        rows << QString::number(page.rows);
    return rows.join(',');
}

void TestDocConvert::resultTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << 0 << QStringLiteral("操作成功");
    QTest::newRow("time-out") << 3 << QStringLiteral("打印超时");
    QTest::newRow("time-out as the library's negative code") << -3 << QStringLiteral("打印超时");
    QTest::newRow("office missing")
        << 6
        << QStringLiteral("需要安装 Microsoft Office (2003或以上版本)，\n请下载安装Office2003软件");
    QTest::newRow("damaged TIFF") << 7
                                  << QStringLiteral(
                                         "文件已损坏:有页面无法读取(文件可能不完整),请检查原文件.");
    QTest::newRow("no text for 8") << -8 << QString();
    QTest::newRow("open error")
        << 9
        << QStringLiteral("文件打开错误,一般有两个原因导致\n1:文件路径错误.\n2:文件有加密保护.\n"
                          "(如果源文件是Doc类型检查是否安装 Microsoft Office 2003以上版本)");
    QTest::newRow("printer not installed") << 12 << QStringLiteral("指定的打印机未安装");
    QTest::newRow("unsupported type") << 14 << QStringLiteral("不支持该文件类型");
    QTest::newRow("access")
        << 16 << QStringLiteral("当前用户没有足够访问打印机，请对打印机和保存目录进行正确的授权。");
    QTest::newRow("printer missing")
        << 17 << QStringLiteral("检测到打印机[eFax]不存在,无法转换文档,请重新安装程序!");
    QTest::newRow("attachment missing") << 18 << QStringLiteral("附件错误路径");
    QTest::newRow("bad output") << 19 << QStringLiteral("转换出来的文件不正常");
    QTest::newRow("not copied") << 20 << QStringLiteral("生成TIFF文件重命名失败!");
    QTest::newRow("cancelled") << 22 << QStringLiteral("转换已取消");
    QTest::newRow("first unknown") << 21 << QStringLiteral("转换文档出现未知错误: -21");
    QTest::newRow("negative unknown") << -250 << QStringLiteral("转换文档出现未知错误: -250");
    QTest::newRow("most negative int")
        << INT_MIN << QStringLiteral("转换文档出现未知错误: -2147483648");
}

void TestDocConvert::resultTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(CObjDocConvert::GetResultText(code), Text(text));
}

void TestDocConvert::pagesInListOrder_data()
{
    // Documents a..e, printed side by side; a page is told by its row count.
    // Fax files join as they are, the others (pictures) are converted.
    QTest::addColumn<int>("documents");
    QTest::addColumn<int>("parallelism");
    QTest::addColumn<QString>("pages");
    QTest::newRow("one document") << 1 << 4 << "100";
    QTest::newRow("two documents") << 2 << 4 << "100,200,201";
    QTest::newRow("four documents, one at a time") << 4 << 1 << "100,200,201,300,461";
    QTest::newRow("five documents on two cores") << 5 << 2 << "100,200,201,300,461,500";
    QTest::newRow("five documents on eight cores") << 5 << 8 << "100,200,201,300,461,500";
}

void TestDocConvert::pagesInListOrder()
{
    QFETCH(int, documents);
    QFETCH(int, parallelism);
    QFETCH(QString, pages);
    // The fourth is a picture: converted into one fax page of 461 rows.
    const int pagesOf[] = {1, 2, 1, 0, 1};
    std::vector<std::string> list;
    QStringList names;
    for (int i = 0; i < documents; ++i)
    {
        const bool picture = pagesOf[i] == 0;
        const QString name = QStringLiteral("doc%1.%2").arg(i + 1).arg(picture ? "png" : "tif");
        QVERIFY(picture ? MakePhoto(m_work + name, 640, 480)
                        : MakeFaxTiff(m_work + name, pagesOf[i], 100 * (i + 1)));
        list.push_back(Path(name));
        names << name;
    }
    CObjDocConvert convert = MakeConverter(true);
    convert.SetParallelism(parallelism);
    QCOMPARE(convert.Convert(list, Path("fax.tif")), 0);
    QCOMPARE(convert.TakeErrorText(), std::string());
    QCOMPARE(PageSignature("fax.tif"), pages);
    QString why;
    QVERIFY2(IsFaxDocument(ReadPages(m_work + "fax.tif"), &why), qPrintable(why));
    // No working file or part is left behind.
    QCOMPARE(Leftovers(m_work, names << "fax.tif"), QStringList());
    QCOMPARE(QDir(m_work).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// One attachment fails while another is still printing: the failure names
// its file and the other conversion is stopped rather than waited for.
void TestDocConvert::failureStopsTheOthers()
{
    QVERIFY(MakePdf(m_work + "long.pdf", 1));
    QVERIFY(MakeText(m_work + "junk.png", "not a picture"));
    QVERIFY(MakeFaxTiff(m_work + "one.tif", 1, 100));
    QVERIFY(MakeScript(m_tools->filePath("gs"), "sleep 60\n"));
    RenderloOptions options;
    options.ghostscript = m_tools->filePath("gs").toStdString();
    options.timeoutMs = 120000;
    CObjDocConvert convert = MakeConverter(true);
    convert.SetAgentOptions(options);
    convert.SetParallelism(3);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(
        convert.Convert({Path("one.tif"), Path("long.pdf"), Path("junk.png")}, Path("fax.tif")), 9);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    const std::string text = convert.TakeErrorText();
    QVERIFY2(GbkCodec::ToUnicode(text).contains("junk.png"), text.c_str());
    QVERIFY(!QFile::exists(m_work + "fax.tif"));
    QCOMPARE(Leftovers(m_work, {"long.pdf", "junk.png", "one.tif"}), QStringList());
}

// A long or heavy PDF gets the cores its fax leaves: printed in page ranges
// side by side, its pages come out exactly as one Ghostscript prints them, in
// order. A small light one is printed by one Ghostscript, never even counted.
// With no Ghostscript kept, each further range starts one: only ranges worth
// that start are made, and the one that counted the pages prints the first.
// A Ghostscript that logs its runs tells how each was printed.
void TestDocConvert::pdfsInPageRangesWherePaying_data()
{
    QTest::addColumn<bool>("scanned");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("cores");
    // Starts: one per range, the first counting the pages before its range.
    QTest::addColumn<int>("ghostscripts");
    QTest::newRow("12 text pages: one run") << false << 12 << 3 << 1;
    QTest::newRow("6 scanned pages, 3 cores: the counting one prints them all")
        << true << 6 << 3 << 1;
    QTest::newRow("16 scanned pages, 8 cores: 2 ranges worth a start each") << true << 16 << 8 << 2;
    QTest::newRow("one core: one run") << true << 6 << 1 << 1;
}

void TestDocConvert::pdfsInPageRangesWherePaying()
{
    QFETCH(bool, scanned);
    QFETCH(int, pages);
    QFETCH(int, cores);
    QFETCH(int, ghostscripts);
    QVERIFY(scanned ? MakeScannedPdf(m_work + "long.pdf", pages)
                    : MakePdf(m_work + "long.pdf", pages));
    QCOMPARE(CObjDocConvert::ConvertOne(Path("long.pdf"), Path("whole.tif")), 0);
    QVERIFY(MakeScript(m_tools->filePath("gs"),
                       "echo run >> \"$(dirname \"$0\")/gs-runs\"\nexec /usr/bin/gs \"$@\"\n"));
    CObjDocConvert convert = MakeConverter(true);
    RenderloOptions options;
    options.ghostscript = m_tools->filePath("gs").toStdString();
    convert.SetAgentOptions(options);
    convert.SetParallelism(cores);
    QCOMPARE(convert.Convert({Path("long.pdf")}, Path("fax.tif")), 0);
    QCOMPARE(ReadPages(m_work + "fax.tif").size(), size_t(pages));
    QCOMPARE(RawStrips(m_work + "fax.tif"), RawStrips(m_work + "whole.tif"));
    QFile runs(m_tools->filePath("gs-runs"));
    QVERIFY(runs.open(QIODevice::ReadOnly));
    QCOMPARE(runs.readAll().count('\n'), ghostscripts);
    QCOMPARE(Leftovers(m_work, {"long.pdf", "whole.tif", "fax.tif"}), QStringList());
    QCOMPARE(QDir(m_work).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void TestDocConvert::missingDocumentStopsEarly_data()
{
    QTest::addColumn<int>("missingAt");
    QTest::newRow("first missing") << 0;
    QTest::newRow("second missing") << 1;
    QTest::newRow("last of three missing") << 2;
}

void TestDocConvert::missingDocumentStopsEarly()
{
    QFETCH(int, missingAt);
    std::vector<std::string> list;
    for (int i = 0; i < 3; ++i)
    {
        const QString name = QStringLiteral("文档%1.tif").arg(i + 1);
        if (i != missingAt)
            QVERIFY(MakeFaxTiff(m_work + name, 1, 100));
        list.push_back(Path(name));
    }
    CObjDocConvert convert = MakeConverter(true);
    QCOMPARE(convert.Convert(list, Path("fax.tif")), int(CONVERT_ATTACHMENT_MISSING));
    // The text names the missing file, and nothing was printed.
    QCOMPARE(GbkCodec::ToUnicode(convert.TakeErrorText()),
             QStringLiteral("文件不存在: 文档%1.tif").arg(missingAt + 1));
    QCOMPARE(convert.TakeErrorText(), std::string());
    QCOMPARE(Leftovers(m_work, {"文档1.tif", "文档2.tif", "文档3.tif"}), QStringList());
}

void TestDocConvert::emptyList()
{
    CObjDocConvert convert = MakeConverter(true);
    QCOMPARE(convert.Convert({}, Path("fax.tif")), int(CONVERT_NO_DOCUMENTS));
    QVERIFY(!QFile::exists(m_work + "fax.tif"));
}

void TestDocConvert::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("cause");
    QTest::newRow("corrupt PDF") << "broken.pdf" << 9
                                 << QStringLiteral("文件“broken.pdf”已损坏,无法读出其中的内容。");
    QTest::newRow("encrypted PDF")
        << "locked.pdf" << 9
        << QStringLiteral("文件“locked.pdf”有密码保护,无法打开。请去掉密码后再添加。");
    QTest::newRow("PNG picture named .pdf")
        << "photo.pdf" << 9
        << QStringLiteral("文件“photo.pdf”的内容是PNG图片,与它的扩展名“.pdf”不符。"
                          "请把扩展名改为“.png”后再添加。");
    QTest::newRow("empty file") << "empty.doc" << 5 << QStringLiteral("named");
    QTest::newRow("unknown type") << "notes.xyz" << 14
                                  << QStringLiteral(
                                         "文件“notes.xyz”的扩展名“.xyz”不能识别,"
                                         "它的内容是纯文本。请把扩展名改为“.txt”后再添加。");
    QTest::newRow("Ghostscript hangs") << "slow.pdf" << 3 << QStringLiteral("named");
    // Nothing was tried: no document to name.
    QTest::newRow("no Ghostscript") << "nogs.pdf" << 12 << QString();
    QTest::newRow("office file without LibreOffice") << "sheet.xls" << 6 << QStringLiteral("named");
}

void TestDocConvert::failures()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, cause);
    const QString source = m_work + name;
    RenderloOptions options;
    if (name == "broken.pdf")
        QVERIFY(MakeCorruptPdf(source));
    else if (name == "locked.pdf")
        QVERIFY(MakeEncryptedPdf(source));
    else if (name == "photo.pdf")
        QVERIFY(MakePhoto(m_work + "photo.png", 64, 48) &&
                QFile::rename(m_work + "photo.png", source));
    else if (name == "empty.doc")
        QVERIFY(MakeText(source, QByteArray()));
    else if (name == "notes.xyz")
        QVERIFY(MakeText(source, "some words"));
    else if (name == "slow.pdf")
    {
        QVERIFY(MakePdf(source, 1));
        QVERIFY(MakeScript(m_tools->filePath("gs"), "sleep 30\n"));
        options.ghostscript = m_tools->filePath("gs").toStdString();
        options.timeoutMs = 300;
    }
    else if (name == "nogs.pdf")
    {
        QVERIFY(MakePdf(source, 1));
        options.ghostscript = m_tools->filePath("no-such-gs").toStdString();
    }
    else if (name == "sheet.xls")
    {
        QVERIFY(QFile::copy(ExampleXls(), source));
        options.office = m_tools->filePath("no-such-office").toStdString();
    }

    CObjDocConvert convert = MakeConverter(true);
    convert.SetAgentOptions(options);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(convert.Convert({Path(name)}, Path("fax.tif")), code);
    QVERIFY(clock.elapsed() < 20000);
    QCOMPARE(convert.TakeErrorText(),
             cause == "named" ? NamedFailureText(code, name) : FailureText(code, cause));
    QVERIFY(!QFile::exists(m_work + "fax.tif"));
    QCOMPARE(Leftovers(m_work, {name}), QStringList());
}

void TestDocConvert::printerGoneExplainsFailure_data()
{
    QTest::addColumn<bool>("printerInstalled");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("cause");
    QTest::newRow("printer there: the document's own failure")
        << true << 9 << QStringLiteral("文件“broken.pdf”已损坏,无法读出其中的内容。");
    QTest::newRow("printer gone: the printer is blamed") << false << 17 << QString();
}

void TestDocConvert::printerGoneExplainsFailure()
{
    QFETCH(bool, printerInstalled);
    QFETCH(int, code);
    QFETCH(QString, cause);
    QVERIFY(MakeFaxTiff(m_work + "good.tif", 1, 100));
    QVERIFY(MakeCorruptPdf(m_work + "broken.pdf"));
    CObjDocConvert convert = MakeConverter(printerInstalled);
    QCOMPARE(convert.Convert({Path("good.tif"), Path("broken.pdf")}, Path("fax.tif")), code);
    QCOMPARE(convert.TakeErrorText(), FailureText(code, cause));
    QVERIFY(!QFile::exists(m_work + "fax.tif"));

    // A failure on the first document is the document's, printer or not.
    QCOMPARE(convert.Convert({Path("broken.pdf")}, Path("fax.tif")), 9);
}

void TestDocConvert::targetReplacedOnlyWhenComplete()
{
    QVERIFY(MakeFaxTiff(m_work + "fax.tif", 3, 700));
    QVERIFY(MakeFaxTiff(m_work + "one.tif", 1, 100));
    QVERIFY(MakeText(m_work + "junk.png", "not a picture"));
    CObjDocConvert convert = MakeConverter(true);
    QCOMPARE(convert.Convert({Path("one.tif"), Path("junk.png")}, Path("fax.tif")), 9);
    QCOMPARE(PageSignature("fax.tif"), QStringLiteral("700,701,702"));

    QCOMPARE(convert.Convert({Path("one.tif")}, Path("fax.tif")), 0);
    QCOMPARE(PageSignature("fax.tif"), QStringLiteral("100"));

    // A target folder that cannot be written: the merged pages are not copied.
    QCOMPARE(convert.Convert({Path("one.tif")}, Path("no/such/folder/fax.tif")), 20);
    QCOMPARE(convert.TakeErrorText(), FailureText(20));
}

void TestDocConvert::convertOneLeavesNoText()
{
    QVERIFY(MakePdf(m_work + "doc.pdf", 2));
    QCOMPARE(CObjDocConvert::ConvertOne(Path("doc.pdf"), Path("one.tif")), 0);
    QCOMPARE(ReadPages(m_work + "one.tif").size(), size_t(2));
    QCOMPARE(CObjDocConvert::ConvertOne(Path("gone.pdf"), Path("two.tif")), 9);
    RenderloOptions noGhostscript;
    noGhostscript.ghostscript = "no-such-gs";
    QCOMPARE(CObjDocConvert::ConvertOne(Path("doc.pdf"), Path("two.tif"), noGhostscript), 12);
    QVERIFY(!QFile::exists(m_work + "two.tif"));
}

// One long PDF tells its pages as they are printed, with its page count,
// whether one Ghostscript prints it or several print its ranges; the
// pages told only grow and end at the count.
void TestDocConvert::progressCountsPagesInsideOnePdf_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("pages");
    QTest::newRow("one Ghostscript") << 1 << 6;
    QTest::newRow("page ranges side by side") << 8 << 16;
}

void TestDocConvert::progressCountsPagesInsideOnePdf()
{
    QFETCH(int, cores);
    QFETCH(int, pages);
    QVERIFY(MakeScannedPdf(m_work + "long.pdf", pages));
    CObjDocConvert convert = MakeConverter(true);
    convert.SetParallelism(cores);
    std::mutex mutex;
    std::vector<ConvertProgress> told;
    convert.SetProgress(
        [&](const ConvertProgress& at)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (at.page > 0)
                told.push_back(at);
        });
    QCOMPARE(convert.Convert({Path("long.pdf")}, Path("fax.tif")), 0);
    QVERIFY(!told.empty());
    for (size_t i = 0; i < told.size(); ++i)
    {
        QCOMPARE(told[i].pages, pages);
        QCOMPARE(told[i].name, std::string("long.pdf"));
        QVERIFY(told[i].page <= pages);
        if (i > 0)
            QVERIFY(told[i].page > told[i - 1].page);
    }
    QCOMPARE(told.back().page, pages);
}

// A fax file cut short, as a reader sees it while Ghostscript writes it:
// only the pages whose directories are whole count.
void TestDocConvert::writtenPagesOfAFileBeingWritten_data()
{
    // Where the file ends, from the last page's directory (libtiff finds
    // it); "whole" keeps all, "header" the first 8 bytes alone.
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("pages");
    QTest::newRow("whole") << "whole" << 3;
    QTest::newRow("last directory's entries missing") << "+2" << 2;
    QTest::newRow("last directory's link missing") << "link" << 2;
    QTest::newRow("header only") << "header" << 0;
}

void TestDocConvert::writtenPagesOfAFileBeingWritten()
{
    QFETCH(QString, end);
    QFETCH(int, pages);
    QVERIFY(MakePdf(m_work + "three.pdf", 3));
    QCOMPARE(CObjDocConvert::ConvertOne(Path("three.pdf"), Path("whole.tif")), 0);
    TIFF* tif = TIFFOpen(Path("whole.tif").c_str(), "r");
    QVERIFY(tif != nullptr);
    QVERIFY(TIFFSetDirectory(tif, 2));
    const qint64 last = qint64(TIFFCurrentDirOffset(tif));
    QCOMPARE(int(TIFFNumberOfDirectories(tif)), 3);
    QFile file(m_work + "whole.tif");
    QVERIFY(file.open(QIODevice::ReadWrite));
    uint16_t count = 0; // Ghostscript writes little-endian, as this machine reads
    QVERIFY(file.seek(last) && file.read(reinterpret_cast<char*>(&count), 2) == 2);
    TIFFClose(tif);
    qint64 size = file.size();
    if (end == "+2")
        size = last + 2;
    else if (end == "link")
        size = last + 2 + 12 * qint64(count) + 2;
    else if (end == "header")
        size = 8;
    QVERIFY(file.resize(size));
    file.close();
    QCOMPARE(PageWatch::WrittenPages(Path("whole.tif")), pages);
}

// A fax the converter wrote carries the mark, and so does a fax made of it:
// merged later it joins as it is, its pages whole and in order. A fax file
// from outside carries none.
void TestDocConvert::faxesTheClientWroteJoinAsTheyAre()
{
    QVERIFY(MakeFaxTiff(m_work + "scan.tif", 2, 100));
    QVERIFY(MakePhoto(m_work + "photo.png", 640, 480));
    CObjDocConvert convert = MakeConverter(true);
    QCOMPARE(convert.Convert({Path("scan.tif")}, Path("first.tif")), 0);
    QVERIFY(!WholeFaxMark::Holds(Native("scan.tif")));
    QVERIFY(WholeFaxMark::Holds(Native("first.tif")));
    QCOMPARE(
        convert.Convert({Path("first.tif"), Path("photo.png"), Path("first.tif")}, Path("fax.tif")),
        0);
    const std::vector<PageInfo> pages = ReadPages(m_work + "fax.tif");
    QCOMPARE(pages.size(), size_t(5));
    for (const PageInfo& page : pages)
        QVERIFY(page.decodes);
    const QByteArray first = RawStrips(m_work + "first.tif");
    const QByteArray fax = RawStrips(m_work + "fax.tif");
    QVERIFY(fax.startsWith(first) && fax.endsWith(first));
    QVERIFY(WholeFaxMark::Holds(Native("fax.tif")));
}

// A marked fax changed since it was written is checked as any other: one
// whose last rows were damaged in place is refused, and nothing is written.
void TestDocConvert::changedFaxIsCheckedAgain()
{
    QVERIFY(MakeFaxTiff(m_work + "scan.tif", 2, 100));
    CObjDocConvert convert = MakeConverter(true);
    QCOMPARE(convert.Convert({Path("scan.tif")}, Path("sent.tif")), 0);
    QVERIFY(WholeFaxMark::Holds(Native("sent.tif")));
    FaxTiffPages stored;
    QCOMPARE(stored.Open(Native("sent.tif")), FaxTiffPages::Status::Read);
    const FaxTiffPages::Strip last = stored.Pages().back().strips.back();
    struct stat before = {};
    QVERIFY(stat(Native("sent.tif").c_str(), &before) == 0);
    {
        QFile file(m_work + "sent.tif");
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(qint64(last.offset + last.bytes) - 16));
        QCOMPARE(file.write(QByteArray(16, '\0')), qint64(16));
    }
    // Written a moment later, as any later change is.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {before.st_mtim.tv_sec + 10, before.st_mtim.tv_nsec}};
    QVERIFY(utimensat(AT_FDCWD, Native("sent.tif").c_str(), times, 0) == 0);
    QVERIFY(!WholeFaxMark::Holds(Native("sent.tif")));
    QVERIFY(convert.Convert({Path("sent.tif")}, Path("fax.tif")) != 0);
    QVERIFY(!QFile::exists(m_work + "fax.tif"));
}

// A fax the converter wrote whose strip was overwritten in place, its time
// put back to the nanosecond, is no longer taken on its mark: its strips
// are digested as the merge copies them, and it is refused as the same
// bytes in a fax from outside are, the file named, nothing written - alone
// or after a fax that was copied already. An untouched one still joins.
void TestDocConvert::stripsChangedInPlaceAreCaught_data()
{
    QTest::addColumn<int>("page"); // 0: none changed
    QTest::addColumn<bool>("afterAnother");
    QTest::addColumn<bool>("marked");
    QTest::newRow("untouched, alone") << 0 << false << true;
    QTest::newRow("untouched, after another fax") << 0 << true << true;
    QTest::newRow("page 1's strip, alone") << 1 << false << true;
    QTest::newRow("page 2's strip, alone") << 2 << false << true;
    QTest::newRow("the last page's strip, alone") << 3 << false << true;
    QTest::newRow("page 1's strip, after another fax") << 1 << true << true;
    QTest::newRow("the last page's strip, after another fax") << 3 << true << true;
    QTest::newRow("page 2's strip of an unmarked copy") << 2 << false << false;
}

void TestDocConvert::stripsChangedInPlaceAreCaught()
{
    QFETCH(int, page);
    QFETCH(bool, afterAnother);
    QFETCH(bool, marked);
    QVERIFY(MakeFaxTiff(m_work + "scan.tif", 3, 100));
    CObjDocConvert convert = MakeConverter(true);
    QCOMPARE(convert.Convert({Path("scan.tif")}, Path("sent.tif")), 0);
    QCOMPARE(convert.Convert({Path("scan.tif")}, Path("other.tif")), 0);
    QVERIFY(WholeFaxMark::Holds(Native("sent.tif")));
    if (!marked)
        QVERIFY(removexattr(Native("sent.tif").c_str(), WholeFaxMark::kAttribute) == 0);
    if (page > 0)
    {
        FaxTiffPages stored;
        QCOMPARE(stored.Open(Native("sent.tif")), FaxTiffPages::Status::Read);
        const FaxTiffPages::Strip strip = stored.Pages()[size_t(page - 1)].strips.front();
        struct stat before = {};
        QVERIFY(stat(Native("sent.tif").c_str(), &before) == 0);
        {
            QFile file(m_work + "sent.tif");
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(qint64(strip.offset + strip.bytes / 2) - 32));
            QCOMPARE(file.write(QByteArray(64, '\0')), qint64(64));
        }
        const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        QVERIFY(utimensat(AT_FDCWD, Native("sent.tif").c_str(), times, 0) == 0);
    }
    std::vector<std::string> documents{Path("sent.tif")};
    if (afterAnother)
        documents.insert(documents.begin(), Path("other.tif"));
    const int result = convert.Convert(documents, Path("fax.tif"));
    if (page == 0)
    {
        QCOMPARE(result, 0);
        QCOMPARE(ReadPages(m_work + "fax.tif").size(), size_t(afterAnother ? 6 : 3));
        QVERIFY(WholeFaxMark::Holds(Native("fax.tif")));
        return;
    }
    QCOMPARE(result, int(RENDERLO_DAMAGED));
    QVERIFY(!QFile::exists(m_work + "fax.tif"));
    QVERIFY2(GbkCodec::ToUnicode(convert.TakeErrorText()).contains("sent.tif"),
             "the changed file is named");
}

QTEST_GUILESS_MAIN(TestDocConvert)
#include "TestDocConvert.moc"
