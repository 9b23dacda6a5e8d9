#include "CxTiffCodec.h"

#include "FaxImageFile.h"
#include "FaxPageBounds.h"
#include "FaxTiffWriter.h"

#include <QFile>

namespace
{
void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

CxImageLite FrameOf(const FaxImagePage& page)
{
    CxImageLite frame(page.image, CXIMAGE_FORMAT_TIF);
    frame.SetXDPI(page.info.xDpi);
    frame.SetYDPI(page.info.yDpi);
    frame.SetStoredPage(QSize(page.info.width, page.info.height), page.info.bilevel);
    if (!page.IsValid())
        frame.SetLastError(page.error);
    return frame;
}

// Page index as a frame: whole when it is no larger than a page read whole,
// else scaled down to the size it is held at as it is read.
CxImageLite ReadFrame(FaxImageFile& file, int index)
{
    const FaxPageInfo info = file.PageInfo(index);
    const QSize stored(info.width, info.height);
    const bool whole = FaxPageBounds::Holds(info.width, info.height, info.bilevel);
    CxImageLite frame =
        FrameOf(whole ? file.ReadPage(index)
                      : file.ReadPageScaled(index, FaxPageBounds::HeldSize(stored, info.bilevel)));
    // The reason every program gives for such a page.
    if (!frame.IsValid())
        frame.SetLastError(file.PageProblemText(index, !whole));
    return frame;
}

// A page held scaled, written at its stored size from the page it was read
// from. False, with the reason, when that page is not there any more as it
// was read, or cannot be written.
bool AddFromStoredPage(FaxTiffWriter& writer, const CxImageLite& page,
                       const FaxTiffWriter::PageFormat& format, QString* error)
{
    const CxImageLite::StoredSource& source = page.GetStoredSource();
    FaxImageFile file;
    const bool there = !source.path.isEmpty() && file.Open(source.path) &&
                       QSize(file.PageInfo(source.page).width, file.PageInfo(source.page).height) ==
                           page.GetStoredSize();
    if (!there)
    {
        SetError(error, QStringLiteral("page %1 of %2 is not the page it was read from")
                            .arg(source.page + 1)
                            .arg(source.path));
        return false;
    }
    if (writer.AddBilevelPageInBands(file, source.page, format, source.filter))
        return true;
    SetError(error, writer.ErrorString());
    return false;
}
} // namespace

QVector<CxImageLite> CxTiffCodec::ReadFrames(const QString& path, int onlyFrame, int* frameCount,
                                             QString* error)
{
    QVector<CxImageLite> frames;
    FaxImageFile file;
    if (!file.Open(path))
    {
        *frameCount = 0;
        SetError(error, file.ErrorString());
        return frames;
    }
    // A damaged chain of pages is refused whole, as every program does: one
    // frame that does not decode carries the reason.
    const QString damage = file.ChainProblemText();
    if (!damage.isEmpty())
    {
        *frameCount = 0;
        SetError(error, damage);
        frames.append(CxImageLite(QImage(), CXIMAGE_FORMAT_TIF));
        frames.last().SetLastError(damage);
        return frames;
    }
    *frameCount = file.PageCount();
    QString firstError;
    bool anyValid = false;
    for (int i = 0; i < file.PageCount(); ++i)
    {
        if (onlyFrame >= 0 && i != onlyFrame)
            continue;
        frames.append(ReadFrame(file, i));
        anyValid = anyValid || frames.last().IsValid();
        if (firstError.isEmpty())
            firstError = frames.last().GetLastError();
    }
    if (!anyValid)
        SetError(error, firstError.isEmpty()
                            ? QStringLiteral("no page %1 in %2").arg(onlyFrame + 1).arg(path)
                            : firstError);
    return frames;
}

bool CxTiffCodec::WritePages(const QString& path, const QVector<CxImageLite>& pages, QString* error)
{
    if (pages.isEmpty())
    {
        SetError(error, QStringLiteral("no page to write"));
        return false;
    }
    // The target is only replaced by the rename at commit; until then the old
    // file stays as it was, whatever happens to the encoding.
    FaxTiffWriter writer(QFile::encodeName(path).toStdString());
    bool ok = writer.IsOpen();
    for (int i = 0; ok && i < pages.size(); ++i)
    {
        const CxImageLite& page = pages[i];
        const QImage& image = page.GetImage();
        FaxTiffWriter::PageFormat format;
        format.compression = page.GetCodecOption();
        if (format.compression == 0)
            format.compression = image.depth() == 1 ? kCompressionG4 : kCompressionLzw;
        format.xDpi = page.GetXDPI();
        format.yDpi = page.GetYDPI();
        format.pageNumber = i;
        format.pageCount = pages.size();
        if (page.IsHeldScaled())
        {
            // Written from its file at its own size, or not at all: never
            // as the smaller picture held.
            format.xDpi = page.GetXDPI();
            format.yDpi = page.GetYDPI();
            if (!AddFromStoredPage(writer, page, format, error))
                return false;
            continue;
        }
        ok = writer.AddPage(image, format);
    }
    if (ok && writer.Commit())
        return true;
    SetError(error, writer.ErrorString());
    return false;
}
