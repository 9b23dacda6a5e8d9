#include "FaxPrinting.h"

#include "ClientDialogs.h"
#include "CxTiffCodec.h"
#include "FaxImageFile.h"
#include "WriteLog.h"

#include <QPainter>
#include <QPrinter>

namespace
{
// Dots per inch taken for a page that states no resolution at all.
constexpr int kFallbackDpi = 200;

// A page's size on paper, in inches, from its size as stored (a page larger
// than one read whole is held scaled down). A page that states one axis only
// is taken as square on that axis's resolution.
QSizeF PaperSize(const CxImageLite& page)
{
    int xDpi = page.GetXDPI();
    int yDpi = page.GetYDPI();
    if (xDpi <= 0)
        xDpi = yDpi;
    if (yDpi <= 0)
        yDpi = xDpi;
    if (xDpi <= 0)
        xDpi = yDpi = kFallbackDpi;
    const QSize stored = page.GetStoredSize();
    return QSizeF(double(stored.width()) / xDpi, double(stored.height()) / yDpi);
}

// Draws a page with the proportions it has on paper (a 204 x 98 dpi fax is
// not squashed), as large as the area allows, anchored at its top left.
void DrawFaxPage(QPainter& painter, const QRect& area, const CxImageLite& page)
{
    const QSizeF paper = PaperSize(page);
    const QSize size = QSizeF(paper.width() * 1000.0, paper.height() * 1000.0)
                           .toSize()
                           .scaled(area.size(), Qt::KeepAspectRatio);
    painter.setViewport(area.x(), area.y(), size.width(), size.height());
    painter.setWindow(page.GetImage().rect());
    painter.drawImage(0, 0, page.GetImage());
}

// Prints every page of a fax TIFF, each on a printer page of its own (a new
// one before every page but the job's first). A page that does not decode
// is left out with a log line. The pages printed.
int PrintFaxPages(QPainter& painter, QPrinter* printer, const QRect& area, const QString& path,
                  bool& firstPageOfJob)
{
    const int pages = FaxImageFile::CountPages(path);
    int printed = 0;
    for (int index = 0; index < pages; ++index)
    {
        int count = 0;
        QString error;
        const QVector<CxImageLite> frame = CxTiffCodec::ReadFrames(path, index, &count, &error);
        if (frame.isEmpty() || !frame.front().IsValid())
        {
            WriteLog(1, "Page %d of %s not printed: %s", index + 1, qPrintable(path),
                     qPrintable(error));
            continue;
        }
        if (!firstPageOfJob)
            printer->newPage();
        firstPageOfJob = false;
        DrawFaxPage(painter, area, frame.front());
        ++printed;
    }
    return printed;
}
} // namespace

bool FaxPrinting::PrintImage(const QString& path, QPrinter* printer)
{
    // Checked before the painter starts the job: a file that cannot be read
    // prints nothing, not an empty page.
    if (FaxImageFile::CountPages(path) == 0)
        return false;
    QPainter painter(printer);
    if (!painter.isActive())
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    bool firstPage = true;
    PrintFaxPages(painter, printer, painter.viewport(), path, firstPage);
    return true;
}

void FaxPrinting::PrintWithDialog(const QString& path, ClientDialogs& dialogs)
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (dialogs.AskPrinter(printer))
        PrintImage(path, &printer);
}

void FaxPrinting::Preview(const QString& path, ClientDialogs& dialogs)
{
    QPrinter printer(QPrinter::HighResolution);
    dialogs.PreviewPrint(printer, [path](QPrinter* shown) { PrintImage(path, shown); });
}

QList<uint> FaxPrinting::PrintBatch(const QList<uint>& listIds,
                                    const std::function<QString(uint)>& imageOf,
                                    ClientDialogs& dialogs)
{
    QList<uint> leftOut;
    QPrinter printer(QPrinter::ScreenResolution);
    if (!dialogs.AskPrinter(printer))
        return leftOut;
    QPainter painter(&printer);
    if (!painter.isActive())
        return leftOut;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = painter.viewport();
    bool firstPage = true;
    int printed = 0;
    for (uint listId : listIds)
    {
        if (printed >= kBatchPages)
            break;
        const QString image = imageOf(listId);
        if (image.isEmpty())
        {
            leftOut << listId;
            continue;
        }
        printed += PrintFaxPages(painter, &printer, area, image, firstPage);
    }
    return leftOut;
}
