/*
 * Qt Test suite that drives CPictavoView end to end: each test writes TIFF pages with TiffFixture
 * into a fresh sandbox folder, shows a view of them on a fixed 96-dpi screen, then clicks, stamps,
 * pages and saves through the view's own handlers. Results are checked on three sides: the view's
 * zoom, layout and page objects; the messages and prompts the sandbox records; and the file read
 * back afterwards. The helpers pass state through the members: ShowView sets m_view, AddStamp
 * grows m_stamps and rewrites the stamp list, and OnScreen turns page pixels into viewport points
 * for Click and StampAt. QtTest calls init before every test and cleanup after it, so no view,
 * stamp or file carries over between tests.
 */
#include "CDrawStamp.h"
#include "CPictavoView.h"
#include "CStampPassword.h"
#include "ConversionFixtures.h"
#include "CxImageLite.h"
#include "EditorFixture.h"
#include "FakeEditorPrompts.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"
#include "MessageBoxRecorder.h"
#include "PageZoom.h"
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"
#include "TiffFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScrollBar>
#include <QtTest>
#include <memory>

using namespace EditorFixture;

// Lets std::string travel through QTest::addColumn and QFETCH, which stampPassword_data needs for
// its stored password column.
Q_DECLARE_METATYPE(std::string)

namespace
{
// An A4 page scanned at 600 dpi, 4958 x 7017 dots, more than a page read
// whole: inked in one block, and on every 100th row at the left edge.
TiffFixture::Page Scan600()
{
    // Starts from a fax page whose two resolutions are both 600 dpi.
    TiffFixture::Page scan = TiffFixture::Fax(600, 600);
    // At 600 dpi, 4958 x 7017 dots are 8.26 x 11.69 inches, an A4 sheet.
    scan.width = 4958;
    scan.height = 7017;
    // TIFF compression 4 is CCITT Group 4.
    scan.compression = 4;
    scan.ink = QImage(scan.width, scan.height, QImage::Format_Mono);
    // Index 0 is white and index 1 black, so each setPixel(x, y, 1) below lays ink.
    scan.ink.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    scan.ink.fill(0);
    // The block covers dots 1000..2999 across and 2000..3999 down; tests probe (2000, 3000) for
    // ink and (4000, 3000) for paper.
    for (int y = 2000; y < 4000; ++y)
        for (int x = 1000; x < 3000; ++x)
            scan.ink.setPixel(x, y, 1);
    // Rows 0, 100, ..., 7000 (71 rows) carry a 40-dot mark, so most of the page has content whose
    // rows must come back unchanged after a stamp is saved.
    for (int y = 0; y < scan.height; y += 100)
        for (int x = 0; x < 40; ++x)
            scan.ink.setPixel(x, y, 1);
    return scan;
}

// A bilevel page's rows as their runs.
class RunsOfRows final : public FaxPageRows
{
public:
    // Indexed by row; each entry holds that row's runs exactly as the reader passed them.
    std::vector<std::vector<uint32_t>> rows;
    bool Start(const QSize& page) override
    {
        // One empty vector per row of the page, so Row can index by y without growing the list.
        rows.assign(size_t(page.height()), {});
        // Always accepts the page.
        return true;
    }
    void Row(int y, const uint32_t* runs, int count) override
    {
        // Copies count runs; y must be below the height given to Start, or the index is out of
        // range.
        rows[size_t(y)].assign(runs, runs + count);
    }
};

// Loads every frame of the file; the frame count is dropped, and the file type is written only
// when the caller asks for it.
QVector<CxImageLite> Reopen(const QString& path, int* type = nullptr)
{
    int frames = 0, fileType = 0;
    const QVector<CxImageLite> pages = CxImageLite::LoadFrames(path, &frames, &fileType);
    if (type)
        *type = fileType;
    return pages;
}
} // namespace

// QtTest keeps one instance of this class for all tests, so the members are reset in init and
// cleanup rather than by construction.
class TestPictavoView : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test: new sandbox, empty stamp list.
    void init();
    // Runs after every test, failed or passed.
    void cleanup();
    void faxShowsInTrueProportions();
    void smallWindowScrollsInsteadOfCentring();
    void pageWithoutResolutionGetsFallback();
    void faxPageWithoutResolution_data();
    void faxPageWithoutResolution();
    void unreadablePageKeepsItsPlace();
    void pagesThatDoNotDecodeGiveTheConvertersReason();
    void stampCoversMatchingPagePixels();
    void clickSelectsTopmostStamp();
    void unreadableStampIsNeverHit();
    void dragMovesStampInPagePixels();
    void rightClickMenuDeletesStamp();
    void pagingKeepsStampsOnTheirPage();
    void stampOnPage2IsSavedOnPage2Only();
    void translucentStampStaysOnAFaxPage_data();
    void translucentStampStaysOnAFaxPage();
    void savedOnePageHasNoSelectionFrame();
    void greyPageIsSavedAsOneBit();
    void pageBeyondAFaxPageIsShownScaled();
    void stampOnAScaledPageIsSavedAtItsOwnSize();
    void scaledPageNotSavedWhereItCannotBeWhole_data();
    void scaledPageNotSavedWhereItCannotBeWhole();
    void failedSaveLeavesOriginal();
    void saveAfterCloseFails();
    void saveAsNames_data();
    void saveAsNames();
    void everySaveOfAScaledPageHoldsItsEdit_data();
    void everySaveOfAScaledPageHoldsItsEdit();
    void openRefusesNonImage();
    void stampPassword_data();
    void stampPassword();

private:
    // A view of the given fax, laid out in a window of the given size.
    void ShowView(const QString& file, const QSize& size = QSize(1000, 1300));
    // Needs m_box, so it is only valid between init and cleanup.
    QString FaxPath(const QString& name) const { return m_box->folder.FilePath(name); }
    // An empty pass is stored as the stamp's password field unchanged.
    void AddStamp(const QString& name, const QImage& picture, const std::string& pass = {});
    void Click(const QPoint& point, Qt::MouseButton button = Qt::LeftButton);
    // Shows "fax.tif" of that many 204 x 98 pages with a 100 x 100 red stamp stored.
    void ShowFaxWithStamp(int pages = 1);
    // Arms the first stored stamp and clicks at the device point.
    void StampAt(const QPoint& point);
    // The device point of a page pixel of the current page.
    QPoint OnScreen(const QPoint& pagePixel) const;

    // Supplies the folder plus the message, prompt and dialog recorders that tests read back.
    std::unique_ptr<EditorFixture::Sandbox> m_box;
    // Null until ShowView; AddStamp checks this before reloading stamps.
    std::unique_ptr<CPictavoView> m_view;
    // Mirror of the stamp list on disk; every AddStamp rewrites the whole list from it.
    std::vector<stuSTAMP> m_stamps;
};

void TestPictavoView::init()
{
    // A fresh sandbox per test, so no file written by an earlier test can be read by a later one.
    m_box = std::make_unique<EditorFixture::Sandbox>();
    QVERIFY(m_box->folder.IsValid());
    // AddStamp writes stamp pictures under "Stamp/", which must exist first.
    QVERIFY(QDir().mkpath(m_box->folder.FilePath("Stamp")));
    // The same object runs every test, so stamps from the last test would otherwise be written
    // into the next list.
    m_stamps.clear();
}

void TestPictavoView::cleanup()
{
    // The view goes first, so the sandbox it was shown against outlives it.
    m_view.reset();
    m_box.reset();
}

void TestPictavoView::ShowView(const QString& file, const QSize& size)
{
    m_view = std::make_unique<CPictavoView>();
    // With the screen pinned at 96 dpi, zoom is 96 over the page's resolution, e.g. 96 / 204 =
    // 0.4706 across and 96 / 98 = 0.9796 down.
    m_view->SetScreenDpiOverride(QPoint(96, 96));
    // The file to open is the command line's first argument.
    m_view->SetCommandLine({file, QStringLiteral("0")});
    // Sized and shown before OnInitialUpdate, so the centring and scroll ranges it sets up are
    // measured against this viewport.
    m_view->resize(size);
    m_view->show();
    m_view->OnInitialUpdate();
}

void TestPictavoView::AddStamp(const QString& name, const QImage& picture, const std::string& pass)
{
    const QString path = m_box->folder.FilePath("Stamp/" + name);
    // The picture is written before the list names it.
    QVERIFY(WriteStamp(path, picture));
    // The path is stored GBK-encoded, the form the stamp list holds.
    m_stamps.push_back({name.toStdString(), GbkCodec::PathToGbk(path), pass});
    QVERIFY(WriteStampList(m_stamps));
    // A view already shown only sees the new stamp once it reloads the list.
    if (m_view)
        m_view->LoadStampList();
}

void TestPictavoView::ShowFaxWithStamp(int pages)
{
    // Every page is a copy of the same 204 x 98 dpi fax page.
    QVERIFY(TiffFixture::Write(FaxPath("fax.tif"),
                               QVector<TiffFixture::Page>(pages, TiffFixture::Fax(204, 98))));
    ShowView(FaxPath("fax.tif"));
    AddStamp("Stamp0", StampPicture(100, 100, Qt::red));
}

void TestPictavoView::StampAt(const QPoint& point)
{
    // Arms the first stored stamp; the click then places it and disarms the view.
    m_view->OnStampButton();
    Click(point);
}

void TestPictavoView::Click(const QPoint& point, Qt::MouseButton button)
{
    // Mouse events go to the viewport, so the point is in viewport coordinates, scrolling
    // included.
    QTest::mouseClick(m_view->viewport(), button, Qt::NoModifier, point);
}

QPoint TestPictavoView::OnScreen(const QPoint& pagePixel) const
{
    // Centre offset plus the page pixel times zoom, rounded, minus the scroll position: page pixel
    // (400, 500) at 0.4706 x 0.9796 lands 188 across and 490 down from the centre offset when
    // unscrolled.
    const ZoomPair& zoom = m_view->GetZoom();
    return m_view->GetCenterOffset() +
           QPoint(int(pagePixel.x() * zoom.x + 0.5), int(pagePixel.y() * zoom.y + 0.5)) -
           QPoint(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
}

void TestPictavoView::faxShowsInTrueProportions()
{
    QVERIFY(TiffFixture::Write(FaxPath("fax.tif"), {TiffFixture::Fax(204, 98)}));
    ShowView(FaxPath("fax.tif"));
    QCOMPARE(m_view->GetPageCount(), 1);
    QCOMPARE(m_view->GetCurrentPage(), 0);
    // 96 / 204 = 0.47059, shown to four places as 4706.
    QCOMPARE(qRound(m_view->GetZoom().x * 10000), 4706);
    // 96 / 98 = 0.97959, so the taller fax rows make the page twice as tall on screen per dot as
    // across.
    QCOMPARE(qRound(m_view->GetZoom().y * 10000), 9796);
    // 1728 dots wide at 0.4706 give 813 pixels.
    QCOMPARE(m_view->GetRenderBitmap().size(), QSize(813, 1119));
    const QSize client = m_view->viewport()->size();
    // Smaller than the viewport, the page is centred with integer halves of the spare room.
    QCOMPARE(m_view->GetCenterOffset(),
             QPoint((client.width() - 813) / 2, (client.height() - 1119) / 2));
    // The page band shows where the page is, the surround is grey.
    const QImage shown = m_view->viewport()->grab().toImage();
    // The corner lies outside the page, in the grey surround.
    QCOMPARE(shown.pixelColor(2, 2), QColor(128, 128, 128));
    // Five rows into the page, above its ink band, the paper shows white.
    QCOMPARE(shown.pixelColor(m_view->GetCenterOffset() + QPoint(400, 5)), QColor(Qt::white));
    // The band's top row is scaled by the vertical zoom 0.9796; three rows further in is still
    // inside the band.
    QVERIFY(TiffFixture::IsInk(shown, m_view->GetCenterOffset().x() + 400,
                               m_view->GetCenterOffset().y() +
                                   int(TiffFixture::BandTop(0) * 0.9796) + 3));

    // A middle click pages on only when there is another page.
    Click(QPoint(10, 10), Qt::MiddleButton);
    // With one page, a middle click leaves the view on page 0.
    QCOMPARE(m_view->GetCurrentPage(), 0);
}

void TestPictavoView::smallWindowScrollsInsteadOfCentring()
{
    QVERIFY(TiffFixture::Write(FaxPath("fax.tif"), {TiffFixture::Fax(204, 196)}));
    ShowView(FaxPath("fax.tif"), QSize(500, 400));
    // The same rows at 196 dpi are half as tall as at 98: 559 rather than 1119.
    QCOMPARE(m_view->GetRenderBitmap().size(), QSize(813, 559));
    // The bitmap is larger than a 500 x 400 window, so nothing is centred and the page starts at
    // the viewport's corner.
    QCOMPARE(m_view->GetCenterOffset(), QPoint(0, 0));
    // Scrolling reaches exactly the part of the bitmap that does not fit.
    QCOMPARE(m_view->horizontalScrollBar()->maximum(), 813 - m_view->viewport()->width());
    QCOMPARE(m_view->verticalScrollBar()->maximum(), 559 - m_view->viewport()->height());

    // Placing while scrolled lands on the page pixel under the mouse.
    AddStamp("Stamp0", StampPicture(40, 40, Qt::red));
    m_view->LoadStampList();
    // Scrolled 100 device pixels down, so a click at y 20 falls on bitmap row 120.
    m_view->verticalScrollBar()->setValue(100);
    m_view->OnStampButton();
    Click(QPoint(47, 20));
    const CDrawObject* stamp = CPictavoView::PageObjectAt(m_view->PageAt(0), 0);
    QVERIFY(stamp);
    // Bitmap point (47, 120) divided by the zoom: 47 / 0.4706 = 99.9 gives 99 across, 120 / 0.4898
    // = 245 down.
    QCOMPARE(stamp->GetRect().topLeft(), QPoint(int(47 / (96.0 / 204)), int(120 / (96.0 / 196))));
}

void TestPictavoView::pageWithoutResolutionGetsFallback()
{
    // Fax(0, 0) writes a page with no resolution.
    TiffFixture::Page page = TiffFixture::Fax(0, 0);
    page.width = 400;
    page.height = 300;
    QVERIFY(TiffFixture::Write(FaxPath("nores.tif"), {page}));
    ShowView(FaxPath("nores.tif"));
    QCOMPARE(m_view->PageAt(0)->GetXDpi(), CImageBase::kFallbackDpi);
    QCOMPARE(m_view->PageAt(0)->GetYDpi(), CImageBase::kFallbackDpi);
    QCOMPARE(m_view->GetZoom().x, 96.0 / CImageBase::kFallbackDpi);
    // The 400 x 300 page keeps its size on screen, drawn one dot per screen pixel.
    QCOMPARE(m_view->GetRenderBitmap().size(), QSize(400, 300));

    // Saved with the resolution it was shown at, so it reopens the same.
    m_view->OnSaveImage();
    // No message: saving such a page is not refused.
    QCOMPARE(m_box->messages.Texts(), QStringList());
    const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(FaxPath("nores.tif"));
    QCOMPARE(tags.size(), 1);
    // The fallback resolution is written into the file, so reopening shows the same size.
    QCOMPARE(tags[0].xResolution, float(CImageBase::kFallbackDpi));
}

void TestPictavoView::faxPageWithoutResolution_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("yDpi");
    // 1143 rows at 98 rows per inch are 11.66 inches, an A4 fax page at normal resolution.
    QTest::newRow("normal resolution, A4") << 1143 << 98;
    // 2292 rows at 196 rows per inch are 11.69 inches, A4 at fine resolution.
    QTest::newRow("fine resolution, A4") << 2292 << 196;
}

void TestPictavoView::faxPageWithoutResolution()
{
    QFETCH(int, rows);
    QFETCH(int, yDpi);
    // No resolution in the file; the view has to take it from the page's shape.
    TiffFixture::Page page = TiffFixture::Fax(0, 0);
    page.height = rows;
    QVERIFY(TiffFixture::Write(FaxPath("nores.tif"), {page}));
    ShowView(FaxPath("nores.tif"));
    // A 1728-dot-wide page is taken as a 204-dpi fax line.
    QCOMPARE(m_view->PageAt(0)->GetXDpi(), 204);
    QCOMPARE(m_view->PageAt(0)->GetYDpi(), yDpi);
    // A4 on a 96-dpi screen: 813 dots wide, about 1120 rows long.
    QCOMPARE(m_view->GetRenderBitmap().size(), QSize(1728 * 96 / 204, rows * 96 / yDpi));

    m_view->OnSaveImage();
    const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(FaxPath("nores.tif"));
    QCOMPARE(tags.size(), 1);
    // The inferred vertical resolution is written on save.
    QCOMPARE(tags[0].yResolution, float(yDpi));
}

// The same reasons as the converter gives (TestRenderlo): a page claiming
// 60000 x 60000 dots is too large, not "damaged"; a last page pointer past
// the end names a fourth page, counted.
void TestPictavoView::pagesThatDoNotDecodeGiveTheConvertersReason()
{
    const QString huge = FaxPath("huge.tif");
    TiffFixture::Page page = TiffFixture::Fax();
    page.compression = 4;
    // Only the claimed size is large; the page is refused for its size before any data is decoded.
    page.claimedWidth = 60000;
    page.claimedHeight = 60000;
    QVERIFY(TiffFixture::Write(huge, {page}));
    ShowView(huge);
    // A single message for the one bad page.
    QCOMPARE(m_box->messages.Texts().size(), 1);
    QVERIFY2(m_box->messages.Texts()[0].contains(
                 QStringLiteral("第 1 页声称有 60000 x 60000 点,超出了能读取的页面大小")),
             qPrintable(m_box->messages.Texts()[0]));

    // Cleared, so the count below covers only the second file.
    m_box->messages.Clear();
    const QString three = FaxPath("three.tif");
    const QString dangling = FaxPath("dangling.tif");
    QVERIFY(
        TiffFixture::Write(three, {TiffFixture::Fax(), TiffFixture::Fax(), TiffFixture::Fax()}));
    // The copy's last page pointer points past the end of the file.
    QVERIFY(ConversionFixtures::MakeDanglingLastPointerCopy(three, dangling));
    ShowView(dangling);
    // Three real pages plus the page the dangling pointer names.
    QCOMPARE(m_view->GetPageCount(), 4);
    QVERIFY(m_view->PageAt(3)->IsUnreadable());
    QCOMPARE(m_box->messages.Texts().size(), 1);
    QVERIFY2(m_box->messages.Texts()[0].contains(
                 QStringLiteral("第 4 页的目录超出了文件末尾或已损坏(文件不完整)")),
             qPrintable(m_box->messages.Texts()[0]));
}

void TestPictavoView::unreadablePageKeepsItsPlace()
{
    const QString fax = FaxPath("fax.tif");
    TiffFixture::Page cut = TiffFixture::Fax();
    // Only half of the page's image data is kept in the file.
    cut.keptData = 0.5;
    QVERIFY(TiffFixture::Write(fax, {TiffFixture::Fax(), cut, TiffFixture::Fax()}));
    // Hashed before the view opens it, to prove the refused save below wrote nothing.
    const QByteArray before = TiffFixture::FileHash(fax);
    ShowView(fax);
    QCOMPARE(m_view->GetPageCount(), 3);
    QVERIFY(!m_view->PageAt(0)->IsUnreadable());
    QVERIFY(m_view->PageAt(1)->IsUnreadable());
    QVERIFY(!m_view->PageAt(2)->IsUnreadable());
    // The same size on screen as the pages around it.
    QCOMPARE(m_view->PageAt(1)->GetPageRect(), m_view->PageAt(0)->GetPageRect());
    // The cut page still reports 98 dpi vertically, like the whole pages.
    QCOMPARE(m_view->PageAt(1)->GetYDpi(), 98);
    QCOMPARE(m_box->messages.Texts().size(), 1);
    QVERIFY(m_box->messages.Texts()[0].contains(QStringLiteral("第 2 页的图像数据已损坏或不完整")));

    // Saving would write the fax without its second page: refused, and said.
    m_box->messages.Clear();
    // Saving would drop the second page, so the save is refused with a message and the file keeps
    // its hash.
    m_view->OnSaveImage();
    QCOMPARE(m_box->messages.Texts().size(), 1);
    QVERIFY(m_box->messages.Texts()[0].contains(QStringLiteral("没有保存")));
    QCOMPARE(TiffFixture::FileHash(fax), before);
}

void TestPictavoView::stampCoversMatchingPagePixels()
{
    ShowFaxWithStamp();
    m_view->OnStampButton();
    QVERIFY(m_view->IsStampArmed());
    // Device offset (50, 40) from the page corner is page pixel (50 / 0.4706, 40 / 0.9796) = (106,
    // 40).
    const QPoint click = m_view->GetCenterOffset() + QPoint(50, 40);
    Click(click);
    QVERIFY(!m_view->IsStampArmed());

    const CDrawObject* stamp = CPictavoView::PageObjectAt(m_view->PageAt(0), 0);
    QVERIFY(stamp);
    // A 100 x 100 screen stamp covers 100 / 0.4706 = 212 by 100 / 0.9796 = 102 page pixels.
    QCOMPARE(stamp->GetRect(), QRect(106, 40, 212, 102));
    // About 100 x 100 on the screen, red over the page.
    const QImage shown = m_view->viewport()->grab().toImage();
    QCOMPARE(shown.pixelColor(click + QPoint(50, 50)), QColor(Qt::red));
    // 103 screen pixels right of the click is past the stamp's 100-pixel edge.
    QVERIFY(shown.pixelColor(click + QPoint(103, 50)) != QColor(Qt::red));

    // A second click places nothing: the stamp was disarmed.
    Click(click + QPoint(200, 200));
    // Still one object: a placed stamp disarms the button.
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 1);
}

void TestPictavoView::unreadableStampIsNeverHit()
{
    ShowFaxWithStamp();
    // The list now names a stamp file that does not exist.
    m_stamps[0].path = GbkCodec::PathToGbk(FaxPath("Stamp/missing"));
    QVERIFY(WriteStampList(m_stamps));
    m_view->LoadStampList();
    const QPoint at = OnScreen(QPoint(300, 300));
    StampAt(at);
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 1);
    // The placed stamp has no picture, so its rect is empty.
    QVERIFY(m_view->PageAt(0)->ObjectAt(0)->GetRect().isEmpty());
    Click(at);
    // An empty rect contains no point, so clicking where it was placed selects nothing.
    QVERIFY(!m_view->PageAt(0)->ObjectAt(0)->IsSelected());
    // Nothing to show, and saving carries on without it.
    m_view->OnSaveImage();
    QCOMPARE(m_box->messages.Texts(), QStringList());
    // Saving drops the empty stamp and reports nothing.
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 0);
}

void TestPictavoView::clickSelectsTopmostStamp()
{
    ShowFaxWithStamp();
    const QPoint corner = m_view->GetCenterOffset() + QPoint(100, 100);
    StampAt(corner);
    // The second stamp overlaps the first from (50, 50) to (100, 100) of the first.
    StampAt(corner + QPoint(50, 50));
    CImageBase* page = m_view->PageAt(0);
    QCOMPARE(page->ObjectCount(), 2);

    // Inside the overlap, the stamp placed later wins.
    Click(corner + QPoint(75, 75));
    QVERIFY(!page->ObjectAt(0)->IsSelected());
    QVERIFY(page->ObjectAt(1)->IsSelected());
    // Inside only the first stamp, selection moves to it.
    Click(corner + QPoint(10, 10));
    QVERIFY(page->ObjectAt(0)->IsSelected());
    QVERIFY(!page->ObjectAt(1)->IsSelected());
    // Empty paper deselects everything.
    Click(corner + QPoint(400, 400));
    QVERIFY(!page->ObjectAt(0)->IsSelected() && !page->ObjectAt(1)->IsSelected());
}

void TestPictavoView::dragMovesStampInPagePixels()
{
    ShowFaxWithStamp();
    const QPoint corner = m_view->GetCenterOffset() + QPoint(100, 100);
    StampAt(corner);
    const QRect before = m_view->PageAt(0)->ObjectAt(0)->GetRect();

    QWidget* viewport = m_view->viewport();
    // Pressed 20 pixels inside the stamp so the press hits it.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, corner + QPoint(20, 20));
    // Built by hand so the move carries the held left button.
    QMouseEvent move(QEvent::MouseMove, corner + QPoint(60, 40), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // The release point sets the net move: (67, 30) - (20, 20) = (47, 10) device pixels.
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, corner + QPoint(67, 30));

    const QRect after = m_view->PageAt(0)->ObjectAt(0)->GetRect();
    QCOMPARE(after.size(), before.size());
    // 47 / 0.4706 = 99.9 gives 99 page pixels across; 10 / 0.9796 = 10.2 gives 10 down.
    QCOMPARE(after.topLeft() - before.topLeft(),
             QPoint(int(47 / (96.0 / 204)), int(10 / (96.0 / 98))));
}

void TestPictavoView::rightClickMenuDeletesStamp()
{
    ShowFaxWithStamp();
    const QPoint corner = m_view->GetCenterOffset() + QPoint(100, 100);
    StampAt(corner);

    // A right click on empty paper opens no menu.
    Click(corner + QPoint(300, 300), Qt::RightButton);
    QCOMPARE(m_box->prompts.popupTexts, QStringList()); // empty paper: no menu
    // The fake prompt will answer the next menu with this entry.
    m_box->prompts.popupChoice = QStringLiteral("删除");
    Click(corner + QPoint(10, 10), Qt::RightButton);
    // Over a stamp the menu offers just this one entry, and choosing it removes the stamp.
    QCOMPARE(m_box->prompts.popupTexts, QStringList{QStringLiteral("删除")});
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 0);
}

void TestPictavoView::pagingKeepsStampsOnTheirPage()
{
    QVERIFY(
        TiffFixture::Write(FaxPath("fax.tif"), QVector<TiffFixture::Page>(3, TiffFixture::Fax())));
    ShowView(FaxPath("fax.tif"));
    // Button 7 is next page and 6 previous; on page 0 of 3 only next is enabled.
    QVERIFY(m_view->OnUpdateToolButton(7));  // next
    QVERIFY(!m_view->OnUpdateToolButton(6)); // previous
    m_view->OnNextPage();
    QCOMPARE(m_view->GetCurrentPage(), 1);
    QVERIFY(m_view->OnUpdateToolButton(6) && m_view->OnUpdateToolButton(7));
    m_view->OnNextPage();
    QCOMPARE(m_view->GetCurrentPage(), 2);
    QVERIFY(!m_view->OnUpdateToolButton(7));
    // On the last page, next stays put instead of going round.
    m_view->OnNextPage();
    QCOMPARE(m_view->GetCurrentPage(), 2);
    m_view->OnPrevPage();
    m_view->OnPrevPage();
    QCOMPARE(m_view->GetCurrentPage(), 0);
    QVERIFY(!m_view->OnUpdateToolButton(6) && m_view->OnUpdateToolButton(7));

    // The middle button goes round, from the last page back to the first.
    Click(QPoint(10, 10), Qt::MiddleButton);
    Click(QPoint(10, 10), Qt::MiddleButton);
    Click(QPoint(10, 10), Qt::MiddleButton);
    QCOMPARE(m_view->GetCurrentPage(), 0);
}

void TestPictavoView::stampOnPage2IsSavedOnPage2Only()
{
    const QString fax = FaxPath("fax.tif");
    ShowFaxWithStamp(3);
    m_view->OnNextPage();
    // Page pixel (400, 500) of page 1.
    StampAt(OnScreen(QPoint(400, 500)));
    QCOMPARE(m_view->PageAt(1)->ObjectCount(), 1);
    // Paging away and back must leave the stamp on page 1 and put none on pages 0 and 2.
    m_view->OnPrevPage();
    m_view->OnNextPage();
    m_view->OnNextPage();
    QCOMPARE(m_view->PageAt(0)->ObjectCount() + m_view->PageAt(2)->ObjectCount(), 0);

    m_view->OnSaveImage();
    QCOMPARE(m_box->messages.Texts(), QStringList());

    const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(fax);
    QCOMPARE(tags.size(), 3);
    for (const TiffFixture::Tags& page : tags)
    {
        // TIFF compression 3 is CCITT Group 3; photometric 0 means zero is white.
        QCOMPARE(page.compression, 3);
        QCOMPARE(page.bitsPerSample, 1);
        QCOMPARE(page.photometric, 0);
        QCOMPARE(page.width, 1728);
        QCOMPARE(page.xResolution, 204.f);
        QCOMPARE(page.yResolution, 98.f);
    }
    int type = 0;
    const QVector<CxImageLite> pages = Reopen(fax, &type);
    QCOMPARE(type, int(CXIMAGE_FORMAT_TIF));
    QCOMPARE(pages.size(), 3);
    // The page exists, so the rect is the stamp's 212 x 102 page pixels at (400, 500).
    const QRect stampArea = m_view->PageAt(1) ? QRect(400, 500, 212, 102) : QRect();
    QCOMPARE(InkCount(pages[0].GetImage(), stampArea), 0);
    // More than 90% of the 212 * 102 = 21624 dots, i.e. over 19461, are ink.
    QVERIFY(InkCount(pages[1].GetImage(), stampArea) > 212 * 102 * 9 / 10);
    QCOMPARE(InkCount(pages[2].GetImage(), stampArea), 0);
    // Each page still carries its own band, so pages were neither swapped nor blanked.
    for (int i = 0; i < 3; ++i) // each page still carries its own band
        QVERIFY(TiffFixture::IsInk(pages[i].GetImage(), 5, TiffFixture::BandTop(i)));
}

void TestPictavoView::translucentStampStaysOnAFaxPage_data()
{
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<bool>("stays");
    // Alpha 153 of 255 is 60% opaque; 64 of 255 is 25%.
    QTest::newRow("red, opaque") << QColor(255, 0, 0) << true;
    // Sigilo's transparency at its middle and at its most.
    QTest::newRow("red, 60% opaque") << QColor(255, 0, 0, 153) << true;
    QTest::newRow("red, 25% opaque") << QColor(255, 0, 0, 64) << true;
    QTest::newRow("blue, 25% opaque") << QColor(0, 0, 255, 64) << true;
    // Grey with no colour is nearer white than black, so it leaves no ink.
    QTest::newRow("light grey (no colour): nearer white") << QColor(200, 200, 200) << false;
}

// A stamp saved onto a black-and-white page prints black where its ink is
// coloured, however light Sigilo made it: it never vanishes from the fax.
void TestPictavoView::translucentStampStaysOnAFaxPage()
{
    QFETCH(QColor, ink);
    QFETCH(bool, stays);
    const QString fax = FaxPath("fax.tif");
    QVERIFY(TiffFixture::Write(fax, {TiffFixture::Fax(204, 98)}));
    ShowView(fax);
    AddStamp("Stamp0", StampPicture(100, 100, ink));
    StampAt(OnScreen(QPoint(400, 500)));
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 1);
    m_view->OnSaveImage();
    QCOMPARE(m_box->messages.Texts(), QStringList());
    const QVector<CxImageLite> pages = Reopen(fax);
    QCOMPARE(pages.size(), 1);
    // The same 212 x 102 page area a 100 x 100 screen stamp covers at 204 x 98 dpi.
    const int inked = InkCount(pages[0].GetImage(), QRect(400, 500, 212, 102));
    if (stays)
        QVERIFY2(inked > 212 * 102 * 9 / 10, qPrintable(QString::number(inked)));
    else
        QCOMPARE(inked, 0);
}

void TestPictavoView::savedOnePageHasNoSelectionFrame()
{
    const QString fax = FaxPath("one.tif");
    QVERIFY(TiffFixture::Write(fax, {TiffFixture::Fax()}));
    ShowView(fax);
    // Ink only in the middle: the stamp's edges are transparent.
    AddStamp("Stamp0", StampPicture(100, 100, Qt::black, 30));
    StampAt(OnScreen(QPoint(400, 500)));
    // Clicks into the stamp's middle so it is selected when saved.
    Click(OnScreen(QPoint(400, 500)) + QPoint(50, 50));
    QVERIFY(m_view->PageAt(0)->ObjectAt(0)->IsSelected());

    m_view->OnSaveImage();
    const QVector<CxImageLite> pages = Reopen(fax);
    QCOMPARE(pages.size(), 1);
    const QImage page = pages[0].GetImage();
    // The stamp's top four rows hold no ink: the selection frame is not burnt into the file.
    QCOMPARE(InkCount(page, QRect(400, 500, 212, 4)), 0); // no frame along the top
    // The 10 x 10 square around the stamp's centre (106, 51) is all ink: 100 dots.
    QVERIFY(InkCount(page, QRect(400 + 106 - 5, 500 + 51 - 5, 10, 10)) == 100);
    // Saving burns the stamp into the page, leaving no object to move.
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 0); // burnt in
}

void TestPictavoView::greyPageIsSavedAsOneBit()
{
    const QString file = FaxPath("grey.tif");
    // An 800 x 600 grey page at 200 dpi.
    QVERIFY(TiffFixture::Write(file, {TiffFixture::Page{800, 600, 200, 200, TiffFixture::Grey}}));
    ShowView(file);
    // Held as 8-bit grey while shown.
    QCOMPARE(m_view->PageAt(0)->GetBitmap().format(), QImage::Format_Grayscale8);
    m_view->OnSaveImage();
    QCOMPARE(m_box->messages.Texts(), QStringList());
    const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(file);
    QCOMPARE(tags.size(), 1);
    // Written as one-bit Group 3 at its own resolution.
    QCOMPARE(tags[0].compression, 3);
    QCOMPARE(tags[0].bitsPerSample, 1);
    QCOMPARE(tags[0].xResolution, 200.f);
}

// A page larger than a fax page (a scan at 600 dpi) is shown at its size on
// paper, held scaled down: before, it was refused as unreadable.
void TestPictavoView::pageBeyondAFaxPageIsShownScaled()
{
    const QString file = FaxPath("scan.tif");
    QVERIFY(TiffFixture::Write(file, {Scan600(), TiffFixture::Fax(204, 196)}));
    ShowView(file);
    QCOMPARE(m_box->messages.Texts(), QStringList());
    QCOMPARE(m_view->GetPageCount(), 2);
    const CImageBase* page = m_view->PageAt(0);
    QVERIFY(!page->IsUnreadable());
    QVERIFY(page->IsHeldScaled());
    // The file's size is kept even though the picture held is smaller.
    QCOMPARE(page->GetStoredSize(), QSize(4958, 7017));
    // 4958 x 7017 is 34.8 million dots; the picture held stays within 4 million.
    QVERIFY(qint64(page->GetBitmap().width()) * page->GetBitmap().height() <= 4000000);
    // 4958 dots at 600 dpi are 8.26 inches: 793 pixels at 96 dpi.
    QCOMPARE(m_view->GetRenderBitmap().size(), QSize(793, 1122));
    const QImage shown = m_view->GetRenderBitmap();
    // The block's centre (2000, 3000) scaled to the render is dark; (4000, 3000) is paper.
    QVERIFY(qGray(shown.pixel(2000 * 793 / 4958, 3000 * 1122 / 7017)) < 64);
    QVERIFY(qGray(shown.pixel(4000 * 793 / 4958, 3000 * 1122 / 7017)) > 240);
    // However far it is zoomed, the picture drawn stays within 16 million
    // pixels (64 MB), and the zoom shown says how far it really is.
    m_view->ChooseZoom(PageZoom::Choices().indexOf(QStringLiteral("400%")));
    const QSize zoomed = m_view->GetRenderBitmap().size();
    // 16 * 1024 * 1024 = 16,777,216 pixels.
    QVERIFY(qint64(zoomed.width()) * zoomed.height() <= 16LL * 1024 * 1024);
    // The percentage shown is the render's width over the 100% width of 793.
    QCOMPARE(m_view->ZoomPercent(), qRound(100.0 * zoomed.width() / 793));
    m_view->OnNextPage();
    // The 204 x 196 fax page beside it fits whole and is not held scaled.
    QVERIFY(!m_view->PageAt(1)->IsHeldScaled());
}

// Stamped, a page held scaled is written back at its own size: its rows
// read again from the file, the stamp burnt into them; every other row of it
// as it was, dot for dot.
void TestPictavoView::stampOnAScaledPageIsSavedAtItsOwnSize()
{
    const QString file = FaxPath("scan.tif");
    QVERIFY(TiffFixture::Write(file, {Scan600(), TiffFixture::Fax(204, 196)}));
    RunsOfRows before;
    {
        FaxImageFile original;
        QVERIFY(original.Open(file));
        QVERIFY(original.ReadPageRows(0, before));
    }
    ShowView(file);
    // Ink in the stamp's middle 40 x 40 screen pixels: 250 x 250 dots here.
    AddStamp("Stamp0", StampPicture(100, 100, Qt::black, 30));
    const QSize held = m_view->PageAt(0)->GetBitmap().size();
    // Page dot (4000, 5000), expressed in pixels of the smaller picture held.
    const QPoint at(held.width() * 4000 / 4958, held.height() * 5000 / 7017);
    StampAt(OnScreen(at));
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 1);
    m_view->OnSaveImage();
    QCOMPARE(m_box->messages.Texts(), QStringList());

    const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(file);
    QCOMPARE(tags.size(), 2);
    // Page 0 is written at its full 4958 x 7017 dots and 600 dpi, as one-bit Group 3.
    QCOMPARE(tags[0].width, 4958);
    QCOMPARE(tags[0].height, 7017);
    QCOMPARE(tags[0].bitsPerSample, 1);
    QCOMPARE(tags[0].compression, 3);
    QCOMPARE(tags[0].xResolution, 600.f);
    // Page 1 is still the 1728-dot fax page.
    QCOMPARE(tags[1].width, 1728);
    FaxImageFile saved;
    QVERIFY(saved.Open(file));
    RunsOfRows after;
    QVERIFY(saved.ReadPageRows(0, after));
    // Where the stamp landed on the page's own dots.
    const QPoint corner(at.x() * 4958 / held.width(), at.y() * 7017 / held.height());
    // The 30-pixel screen margin is 30 * 600 / 96 = 187 dots; 40 screen pixels are 250 dots.
    const QRect ink(corner + QPoint(187, 187), QSize(250, 250));
    // Read at a quarter of each side to probe points quickly.
    const QImage middle = saved.ReadPageScaled(0, QSize(4958 / 4, 7017 / 4)).image;
    // The stamp's ink centre is dark; 200 dots right of its edge is paper.
    QVERIFY(qGray(middle.pixel(ink.center().x() / 4, ink.center().y() / 4)) < 64);
    QVERIFY(qGray(middle.pixel((ink.right() + 200) / 4, ink.center().y() / 4)) > 240);
    int changed = 0;
    for (int y = 0; y < 7017; ++y)
    {
        // Only rows within 3 of the ink band may differ from the file as first written.
        const bool stamped = y >= ink.top() - 3 && y <= ink.bottom() + 3;
        if (after.rows[size_t(y)] != before.rows[size_t(y)])
        {
            ++changed;
            QVERIFY2(stamped, qPrintable(QStringLiteral("row %1 changed").arg(y)));
        }
    }
    // At least 240 of the 250 inked rows really changed.
    QVERIFY(changed >= 240);
    // The stamp is in the file and in the picture held: burnt in.
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 0);
}

void TestPictavoView::scaledPageNotSavedWhereItCannotBeWhole_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");
    // Each refusal starts with the page's size and the scaled notice, then the reason.
    const QString scaled =
        QStringLiteral("第 1 页有 %1 点,大于能整页读入的页面,显示的是缩小的图像;");
    QTest::newRow("a colour page") << "colour"
                                   << scaled.arg(QStringLiteral("6000 x 5000")) +
                                          QStringLiteral("它不是黑白页,无法按原来的分辨率存回"
                                                         "文件,所以文件没有保存。");
    QTest::newRow("a turned page") << "turned"
                                   << scaled.arg(QStringLiteral("4958 x 7017")) +
                                          QStringLiteral("它被旋转过,无法按原来的分辨率存回文件,"
                                                         "所以文件没有保存。");
    QTest::newRow("a file changed since it was opened")
        << "changed"
        << scaled.arg(QStringLiteral("4958 x 7017")) +
               QStringLiteral("它要从原文件按原来的分辨率重写,而原文件在打开之后被改动过,"
                              "所以文件没有保存。请重新打开文件。");
}

// Where a page held scaled cannot be written back at its own size, the file
// is not saved, and the user is told why: never a smaller page saved.
void TestPictavoView::scaledPageNotSavedWhereItCannotBeWhole()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    const QString file = FaxPath("large.tif");
    TiffFixture::Page colour = TiffFixture::Picture(TiffFixture::Colour, 5, 6000, 5000);
    // Written in strips of 16 rows.
    colour.rowsPerStrip = 16;
    // The colour case writes a 6000 x 5000 colour page; the others use the 600-dpi scan.
    QVERIFY(TiffFixture::Write(file, {kind == "colour" ? colour : Scan600()}));
    ShowView(file);
    AddStamp("Stamp0", StampPicture(100, 100, Qt::black));
    StampAt(OnScreen(QPoint(100, 100)));
    if (kind == "turned")
        m_view->RotatePage(1);
    if (kind == "changed")
    {
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadWrite));
        // Moved a minute ahead so the file looks changed since the view opened it.
        QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                    QFileDevice::FileModificationTime));
    }
    // Hashed after the change, so only the save's own effect is compared.
    const QByteArray hash = TiffFixture::FileHash(file);
    m_view->OnSaveImage();
    // Exactly one message, the refusal for this case.
    QCOMPARE(m_box->messages.Texts(), QStringList{refusal});
    QCOMPARE(TiffFixture::FileHash(file), hash);
    // The stamp stays on the page, to be moved or deleted.
    QCOMPARE(m_view->PageAt(0)->ObjectCount(), 1); // the stamp stays, to be moved or deleted
}

void TestPictavoView::failedSaveLeavesOriginal()
{
    const QString fax = FaxPath("fax.tif");
    ShowFaxWithStamp(3);
    const QByteArray before = TiffFixture::FileHash(fax);
    StampAt(OnScreen(QPoint(300, 300)));

    // The folder is made read-only only while readOnly lives, i.e. until the test returns.
    ReadOnlyFolder readOnly(m_box->folder.Path());
    if (!readOnly.IsActive())
        QSKIP("the file system cannot make the folder read-only for root");
    m_view->OnSaveImage();
    // Both messages, in this order: first for the picture, then for the file.
    QCOMPARE(m_box->messages.Texts(),
             (QStringList{QStringLiteral("保存图片失败"), QStringLiteral("保存文件失败")}));
    QCOMPARE(TiffFixture::FileHash(fax), before);
}

void TestPictavoView::saveAfterCloseFails()
{
    const QString fax = FaxPath("fax.tif");
    QVERIFY(TiffFixture::Write(fax, {TiffFixture::Fax()}));
    const QByteArray before = TiffFixture::FileHash(fax);
    ShowView(fax);
    m_view->OnCloseImage();
    // With no image open, the current page is -1.
    QCOMPARE(m_view->GetCurrentPage(), -1);
    m_view->OnSaveImage();
    // Saving with nothing open fails with a message and leaves the file as it was.
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("保存文件失败")});
    QCOMPARE(TiffFixture::FileHash(fax), before);
}

void TestPictavoView::saveAsNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // A name with no extension gets ".tif" added.
    QTest::newRow("no extension") << "copy"
                                  << "copy.tif";
    // ".TIF" in any case counts as the extension and is kept.
    QTest::newRow("upper-case TIF") << "b.TIF"
                                    << "b.TIF";
    // ".tiff" does not count: ".tif" is added after it.
    QTest::newRow("tiff") << "c.tiff"
                          << "c.tiff.tif";
}

void TestPictavoView::saveAsNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    const QString fax = FaxPath("fax.tif");
    ShowFaxWithStamp();
    StampAt(OnScreen(QPoint(300, 300)));

    const QByteArray original = TiffFixture::FileHash(fax);
    // The fake dialog answers the next file prompt with this name.
    m_box->dialogs.AnswerNext(FaxPath(typed));
    m_view->OnSaveImageAs();
    QVERIFY(QFile::exists(FaxPath(written)));
    // The new file holds the page as shown, the stamp in it; the original
    // stays as it was, and the new file is the one edited from now on.
    QVERIFY(TiffFixture::FileHash(FaxPath(written)) != original);
    QCOMPARE(TiffFixture::FileHash(fax), original);
    // After "save as", the new file is the one the view edits.
    QCOMPARE(m_view->GetOpenedPath(), FaxPath(written));
    QCOMPARE(m_box->messages.Texts(), QStringList());
}

void TestPictavoView::everySaveOfAScaledPageHoldsItsEdit_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("told");
    const QStringList turnedRefusal{
        QStringLiteral("第 1 页有 4958 x 7017 点,大于能整页读入的页面,显示的是缩小的图像;"
                       "它被旋转过,无法按原来的分辨率存回文件,所以文件没有保存。")};
    // Each route gets the same three edits; only the turned page is refused.
    for (const QString route : {QStringLiteral("save"), QStringLiteral("save as")})
    {
        QTest::addRow("%s, turned", qPrintable(route))
            << route << "turned" << false << turnedRefusal;
        QTest::addRow("%s, stamped", qPrintable(route))
            << route << "stamped" << true << QStringList();
        QTest::addRow("%s, unchanged", qPrintable(route))
            << route << "unchanged" << true << QStringList();
    }
}

// A page shown scaled is saved as shown, at its file's own size, by every
// save, or the user is told why it is not: never a file written without
// the edit.
void TestPictavoView::everySaveOfAScaledPageHoldsItsEdit()
{
    QFETCH(QString, route);
    QFETCH(QString, edit);
    QFETCH(bool, written);
    QFETCH(QStringList, told);
    const QString file = FaxPath("scan.tif");
    const QString copy = FaxPath("copy.tif");
    QVERIFY(TiffFixture::Write(file, {Scan600()}));
    const QByteArray original = TiffFixture::FileHash(file);
    ShowView(file);
    QVERIFY(m_view->PageAt(0)->IsHeldScaled());
    AddStamp("Stamp0", StampPicture(100, 100, Qt::black, 30));
    const QSize held = m_view->PageAt(0)->GetBitmap().size();
    const QPoint stampDot(4000, 5500);
    if (edit == "stamped")
        StampAt(OnScreen(QPoint(held.width() * (stampDot.x() - 300) / 4958,
                                held.height() * (stampDot.y() - 300) / 7017)));
    if (edit == "turned")
        m_view->RotatePage(1);
    // "save" writes back over the file; "save as" writes the copy.
    const QString target = route == "save" ? file : copy;
    if (route == "save")
        m_view->OnSaveImage();
    else
    {
        m_box->dialogs.AnswerNext(copy);
        m_view->OnSaveImageAs();
    }
    QCOMPARE(m_box->messages.Texts(), told);
    if (route == "save as")
        QCOMPARE(TiffFixture::FileHash(file), original);
    if (!written)
    {
        // Refused: "save" leaves the file's hash as it was, "save as" creates no copy.
        QVERIFY(route == "save" ? TiffFixture::FileHash(file) == original : !QFile::exists(copy));
        return;
    }
    FaxImageFile saved;
    QVERIFY(saved.Open(target));
    QCOMPARE(saved.PageCount(), 1);
    QCOMPARE(saved.PageInfo(0).width, 4958);
    QCOMPARE(saved.PageInfo(0).height, 7017);
    // Read at a quarter of each side.
    const QImage page = saved.ReadPageScaled(0, QSize(4958 / 4, 7017 / 4)).image;
    QVERIFY(!page.isNull());
    // The page's own ink is there; the stamp's is where it was placed, and
    // only on a stamped page.
    QVERIFY(qGray(page.pixel(2000 / 4, 3000 / 4)) < 64);
    const int atStamp = qGray(page.pixel(stampDot.x() / 4, stampDot.y() / 4));
    // Ink at stampDot only where a stamp was placed; elsewhere it is paper.
    QVERIFY2(edit == "stamped" ? atStamp < 64 : atStamp > 240,
             qPrintable(QString::number(atStamp)));
}

void TestPictavoView::openRefusesNonImage()
{
    // A ".tif" name holding plain text, not an image.
    QVERIFY(m_box->folder.WriteFile("notes.tif", "no picture"));
    QVERIFY(
        TiffFixture::Write(FaxPath("fax.tif"), QVector<TiffFixture::Page>(2, TiffFixture::Fax())));
    ShowView(FaxPath("fax.tif"));
    m_box->dialogs.AnswerNext(FaxPath("notes.tif"));
    m_view->OnOpenImage();
    // One message, with its title and text.
    QCOMPARE(m_box->messages.Titles(), QStringList{QStringLiteral("格式错误")});
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("您选择的不是正确的图像文件.")});
    // The failed open leaves no pages: the fax opened before is gone too.
    QCOMPARE(m_view->GetPageCount(), 0);
    // With nothing open, every checked button is disabled.
    for (int position : {1, 2, 3, 6, 7, 8})
        QVERIFY2(!m_view->OnUpdateToolButton(position), qPrintable(QString::number(position)));

    m_box->dialogs.AnswerNext(FaxPath("fax.tif"));
    m_view->OnOpenImage();
    QCOMPARE(m_view->GetPageCount(), 2);
    // With two pages open all checked buttons are enabled except previous, on page 0.
    for (int position : {1, 2, 3, 7, 8})
        QVERIFY(m_view->OnUpdateToolButton(position));
    QVERIFY(!m_view->OnUpdateToolButton(6));
}

void TestPictavoView::stampPassword_data()
{
    QTest::addColumn<std::string>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QStringList>("messages");
    // Digest of "Secret", the form a stored password is kept in.
    const std::string hashed = CStampPassword::Hash("Secret");
    const QStringList none;
    const QStringList wrong{QStringLiteral("密码不正确!")};
    QTest::newRow("right password") << hashed << "Secret" << false << true << none;
    // The password is compared with its letter case.
    QTest::newRow("other letter case") << hashed << "secret" << false << false << wrong;
    QTest::newRow("cancelled") << hashed << "Secret" << true << false << none;
    // A list holding the password in clear still accepts it.
    QTest::newRow("older list in clear")
        << std::string("Secret") << "Secret" << false << true << none;
    // Typing the stored digest itself does not pass.
    QTest::newRow("digest typed as password")
        << hashed << QString::fromStdString(hashed) << false << false << wrong;
}

void TestPictavoView::stampPassword()
{
    QFETCH(std::string, stored);
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(bool, armed);
    QFETCH(QStringList, messages);
    QVERIFY(TiffFixture::Write(FaxPath("fax.tif"), {TiffFixture::Fax()}));
    ShowView(FaxPath("fax.tif"));
    AddStamp("Stamp0", StampPicture(20, 20, Qt::red), stored);
    m_box->prompts.password = typed;
    m_box->prompts.cancelPassword = cancel;
    // Choosing the first stamp asks for its password before arming it.
    m_view->OnStampSelect(ID_STAMP_FIRST);
    // Exactly one prompt in every row, including the cancelled one.
    QCOMPARE(m_box->prompts.passwordPrompts, 1);
    QCOMPARE(m_view->IsStampArmed(), armed);
    QCOMPARE(m_box->messages.Texts(), messages);
}

// Builds main() to run the suite; the moc include follows because Q_OBJECT is declared in this
// .cpp file.
QTEST_MAIN(TestPictavoView)
#include "TestPictavoView.moc"
