// Printing, previewing and saving fax images through the real client: a
// batch of faxes printed to a PDF file through QPrinter, page by page with
// each fax's proportions (fine and normal resolution alike), rows without
// an image left out and marked, the preview, saving a copy, the import
// picture, and the text read on a fax's pages.

#include "CdlgPageText.h"
#include "FaxClientFixture.h"

#include "ImportTip.h"
#include "PrintDialogs.h"
#include "ScriptedFileDialogs.h"
#include "TiffFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace
{
using F = FaxClientFixture;

// Stands for the print dialog: prints into a PDF file, or is cancelled.
class PdfPrintDialog : public IPrintDialogAnswerer
{
public:
    explicit PdfPrintDialog(const QString& path) : m_path(path)
    {
        PrintDialogs::Instance().SetAnswerer(this);
    }
    ~PdfPrintDialog() override { PrintDialogs::Instance().SetAnswerer(nullptr); }

    bool Accept(QPrinter* printer) override
    {
        ++asked;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_path);
        return accept;
    }

    int asked = 0;
    bool accept = true;

private:
    QString m_path;
};

int PdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Qt writes every page object with this line ("/Type /Pages" is the tree).
    return file.readAll().count("/Type /Page\n");
}

// The box around what each page of the PDF shows, in points, as
// Ghostscript measures it; empty when Ghostscript is not there.
QList<QRectF> InkBoxes(const QString& pdf)
{
    QList<QRectF> boxes;
    QProcess gs;
    gs.start(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
              QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=bbox"), pdf});
    if (!gs.waitForFinished(120000))
        return boxes;
    const QString out = QString::fromLatin1(gs.readAllStandardError());
    const QRegularExpression line(
        QStringLiteral("%%HiResBoundingBox: ([\\d.]+) ([\\d.]+) ([\\d.]+) ([\\d.]+)"));
    for (auto it = line.globalMatch(out); it.hasNext();)
    {
        const auto m = it.next();
        boxes << QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                        QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    }
    return boxes;
}

// The demo's pages are 1728 x 392 dots with a frame along their edges.
double PaperAspect(int yDpi)
{
    return (1728.0 / 204.0) / (392.0 / yDpi);
}
} // namespace

class TestControlView : public QObject
{
    Q_OBJECT

private slots:
    void batchPrintKeepsEachFaxsProportions();
    void printOneFax_data();
    void printOneFax();
    void previewShowsEveryPage();
    void saveImageAs();
    void openFileThatIsGone();
    void desktopThatCannotOpenSaysWhy();
    void messagesKeepCharactersGbkLacks();
    void importTip();
    void pageTextButtonShowsTheText();
};

// Three faxes of 30 pages, at 204 x 196 dpi, 204 x 98 and 204 x 196, and a
// row whose image is not here: no fax starts once 50 pages are printed, so
// the third is not; a started one is printed whole, 60 pages. Each fax's
// pages are as wide as the printable area and as high as the fax's
// proportions make them; the row without image is left out, unselected and
// yellow.
void TestControlView::batchPrintKeepsEachFaxsProportions()
{
    F f;
    QVERIFY(f.Ready());
    QVERIFY(f.WriteImage(1001, FakeFaxImage::Make(30, 1)));
    QVERIFY(f.WriteImage(1002, FakeFaxImage::Make(30, 2, 98)));
    QVERIFY(f.WriteImage(1003, FakeFaxImage::Make(30, 3)));
    f.StoreReceived(2001);
    f.Select(GROUP_INBOX);
    f.SelectRows({1001, 2001, 1002, 1003});
    const QString pdf = f.folder.FilePath(QStringLiteral("batch.pdf"));
    PdfPrintDialog dialog(pdf);

    f.control->Ctl_BatchPrint();
    QCOMPARE(dialog.asked, 1);
    QCOMPARE(PdfPageCount(pdf), 60);
    QTreeWidgetItem* missing = f.Row(2001);
    QVERIFY(!missing->isSelected());
    for (int column = 0; column < f.List()->columnCount(); ++column)
        QCOMPARE(missing->background(column).color(), QColor(Qt::yellow));
    QVERIFY(f.Row(1002)->isSelected());

    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        QSKIP("Ghostscript measures the pages");
    const QList<QRectF> ink = InkBoxes(pdf);
    QCOMPARE(ink.size(), 60);
    for (int page = 0; page < 60; ++page)
    {
        const double expected = PaperAspect(page >= 30 && page < 60 ? 98 : 196);
        const QRectF box = ink[page];
        QVERIFY2(qAbs(box.width() / box.height() - expected) < expected * 0.02,
                 qPrintable(QStringLiteral("page %1: %2 x %3")
                                .arg(page + 1)
                                .arg(box.width())
                                .arg(box.height())));
        QCOMPARE(int(box.width()), int(ink[0].width())); // the printable width, every page
    }
}

void TestControlView::printOneFax_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("pages");
    QTest::newRow("two pages") << true << FakeFaxImage::Make(2, 5) << 2;
    QTest::newRow("dialog cancelled") << false << FakeFaxImage::Make(2, 5) << -1;
    QTest::newRow("not a TIFF") << true << QByteArray("II*\0broken", 10) << -1;
    // Pages larger than a fax page print as they are shown, scaled down.
    QTemporaryDir dir;
    TiffFixture::Page scan{4958, 7017, 600, 600};
    scan.compression = 4;
    const QString path = dir.filePath(QStringLiteral("scan.tif"));
    QFile file(path);
    QTest::newRow("two pages scanned at 600 dpi")
        << true
        << (TiffFixture::Write(path, {scan, scan}) && file.open(QIODevice::ReadOnly)
                ? file.readAll()
                : QByteArray())
        << 2;
}

// The current fax alone; a cancelled dialog or an unreadable image prints
// nothing at all, not even an empty page.
void TestControlView::printOneFax()
{
    QFETCH(bool, accepted);
    QFETCH(QByteArray, image);
    QFETCH(int, pages);
    F f;
    QVERIFY(f.Ready());
    QVERIFY(f.WriteImage(1002, image));
    f.Select(GROUP_INBOX);
    f.SelectRows({1002});
    const QString pdf = f.folder.FilePath(QStringLiteral("one.pdf"));
    PdfPrintDialog dialog(pdf);
    dialog.accept = accepted;
    f.control->Ctl_PrintFax();
    QCOMPARE(dialog.asked, 1);
    QCOMPARE(PdfPageCount(pdf), pages);

    // Without an image there is nothing to print: no dialog.
    f.SelectRows({1003});
    f.control->Ctl_PrintFax();
    QCOMPARE(dialog.asked, 1);
}

void TestControlView::previewShowsEveryPage()
{
    F f;
    QVERIFY(f.Ready());
    QVERIFY(f.WriteImage(1002, FakeFaxImage::Make(3, 5, 98)));
    f.Select(GROUP_INBOX);
    f.SelectRows({1002});
    int shownPages = -1;
    QTimer::singleShot(0,
                       [&]()
                       {
                           auto* preview = qobject_cast<QPrintPreviewDialog*>(
                               QApplication::activeModalWidget());
                           if (preview == nullptr)
                               return;
                           if (auto* pages = preview->findChild<QPrintPreviewWidget*>())
                               shownPages = pages->pageCount();
                           preview->reject();
                       });
    f.control->Ctl_PrintPreview();
    QCOMPARE(shownPages, 3);
}

// A copy of the image under the chosen name; cancelling writes nothing; a
// fax whose image is not here is downloaded first.
void TestControlView::saveImageAs()
{
    F f;
    QVERIFY(f.Ready());
    const QByteArray image = FakeFaxImage::Make(2, 5);
    QVERIFY(f.WriteImage(1002, image));
    f.Select(GROUP_INBOX);
    f.SelectRows({1002});
    ScriptedFileDialogs dialogs;
    const QString target = f.folder.FilePath(QStringLiteral("copy.tif"));
    QVERIFY(f.folder.WriteFile(QStringLiteral("copy.tif"), "older file"));
    dialogs.AnswerNext(target);
    const QString start = FileDialogs::Instance().StartFolder();
    f.control->SaveImageAs();
    QCOMPARE(dialogs.Captions(), QStringList{QStringLiteral("传真另存为")});
    QCOMPARE(dialogs.Filters(), QStringList{QStringLiteral("传真图像 (*.tif *.tiff)")});
    // Offered where the dialogs start (the user's documents or home), not
    // the program folder.
    QVERIFY(!start.startsWith(f.folder.Path()));
    QCOMPARE(dialogs.Dirs(), QStringList{QDir(start).filePath(QStringLiteral("未命名传真.tif"))});
    QCOMPARE(f.folder.ReadFile(QStringLiteral("copy.tif")), image);

    f.control->SaveImageAs(); // cancelled
    QCOMPARE(dialogs.Captions().size(), 2);

    // Not here yet: fetched first, and the dialog opens once it is in, for
    // that fax even when another row is current by then.
    f.SelectRows({1003});
    f.control->SaveImageAs();
    QCOMPARE(dialogs.Captions().size(), 2);
    f.SelectRows({1002});
    dialogs.AnswerNext(f.folder.FilePath(QStringLiteral("fetched.tif")));
    QTRY_COMPARE(dialogs.Captions().size(), 3);
    QCOMPARE(f.ReadImage(1003), f.demo->ImageOf(1003));
    QCOMPARE(f.folder.ReadFile(QStringLiteral("fetched.tif")), f.demo->ImageOf(1003));
    QVERIFY(f.messages.Texts().isEmpty());
}

void TestControlView::openFileThatIsGone()
{
    F f;
    QVERIFY(f.Ready());
    const std::string gone = f.folder.AppDir() + "gone.doc";
    QVERIFY(!f.control->OpenFile(gone.c_str()));
    QCOMPARE(f.messages.Texts(), QStringList{QStringLiteral("文件不存在,可能已删除或移动!")});
}

// A file or address the desktop cannot open: the box tells the reason in
// words, never an error number of 0. Here the desktop's opener is missing.
void TestControlView::desktopThatCannotOpenSaysWhy()
{
    F f;
    QVERIFY(f.Ready());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    const std::string file = f.folder.AppDir() + "report.doc";
    QVERIFY(f.folder.WriteFile(QStringLiteral("report.doc"), "words"));
    const bool opened = f.control->OpenFile(file.c_str());
    const bool shown = CObjControl::RunShellExecute(0, "open", "http://127.0.0.1:1/download.html",
                                                    nullptr, nullptr, 1);
    qputenv("PATH", path);
    QVERIFY(!opened && !shown);
    const QString reason = QStringLiteral("找不到桌面的打开程序 xdg-open,无法打开“%1”。");
    QCOMPARE(f.messages.Texts(),
             (QStringList{QStringLiteral("无法打开文件: ") +
                              reason.arg(f.folder.FilePath(QStringLiteral("report.doc"))),
                          QStringLiteral("调用程序:\n") +
                              reason.arg(QStringLiteral("http://127.0.0.1:1/download.html"))}));
}

void TestControlView::messagesKeepCharactersGbkLacks()
{
    // A path may hold characters the local code page lacks (a Korean
    // folder name here); the message names it as it is.
    F f;
    QVERIFY(f.Ready());
    QVERIFY(f.WriteImage(1002, FakeFaxImage::Make(1, 5)));
    f.Select(GROUP_INBOX);
    f.SelectRows({1002});
    ScriptedFileDialogs dialogs;
    const QString target = f.folder.FilePath(QStringLiteral("김민준/传真.tif")); // no such folder
    dialogs.AnswerNext(target);
    f.control->SaveImageAs();
    QCOMPARE(f.messages.Texts(), QStringList{QStringLiteral("无法保存文件: ") + target});
}

void TestControlView::importTip()
{
    F f;
    QVERIFY(f.Ready());
    ImportTip::Show();
    QLabel* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == QStringLiteral("导入提示"))
            tip = qobject_cast<QLabel*>(widget);
    QVERIFY(tip != nullptr);
    QVERIFY(tip->isVisible());
    QVERIFY(tip->isModal());
    QVERIFY(!tip->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(tip->size(), tip->pixmap(Qt::ReturnByValue).size());
    QPointer<QLabel> watched(tip);
    tip->close();
    QTRY_VERIFY(watched.isNull());
}

// The page view's button for the text read on the pages opens it, over the
// main window.
void TestControlView::pageTextButtonShowsTheText()
{
    F f;
    QVERIFY(f.Ready());
    f.window->ui.btn_PageText->click();
    auto* shown = f.window->findChild<CdlgPageText*>();
    QVERIFY(shown != nullptr);
    QVERIFY(shown->isVisible());
    shown->close();
}

QTEST_MAIN(TestControlView)
#include "TestControlView.moc"
