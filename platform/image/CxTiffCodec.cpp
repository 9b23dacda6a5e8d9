#include "CxTiffCodec.h"

#include "FaxImageFile.h"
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
    if (!page.IsValid())
        frame.SetLastError(page.error);
    return frame;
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
        frames.append(FrameOf(file.ReadPage(i)));
        // The reason every program gives for such a page.
        if (!frames.last().IsValid())
            frames.last().SetLastError(file.PageProblemText(i));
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
        ok = writer.AddPage(image, format);
    }
    if (ok && writer.Commit())
        return true;
    SetError(error, writer.ErrorString());
    return false;
}
