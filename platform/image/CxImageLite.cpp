/*
 * Reads and writes the image kit's pictures, with the file's first bytes choosing the type. TIFF
 * goes to CxTiffCodec, and every other known type goes through Qt's QImageReader and QImageWriter.
 * ReadAny is the common read path behind Load and LoadFrames, and frames read with Qt are laid on
 * white and keep their stated resolution. Save writes through a QSaveFile, so the target changes
 * only on commit.
 */
#include "CxImageLite.h"

#include "CxTiffCodec.h"
#include "FaxPicture.h"
#include "PrivateFileMode.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cmath>

namespace
{
// Gives Qt's format names for the types Qt reads and writes here; TIFF and unknown types give
// nullptr, since TIFF goes through CxTiffCodec.
const char* QtFormatName(int type)
{
    switch (type)
    {
    case CXIMAGE_FORMAT_BMP:
        return "bmp";
    case CXIMAGE_FORMAT_GIF:
        return "gif";
    case CXIMAGE_FORMAT_JPG:
        return "jpeg";
    case CXIMAGE_FORMAT_PNG:
        return "png";
    case CXIMAGE_FORMAT_ICO:
        return "ico";
    default:
        return nullptr;
    }
}

int DpiFromDotsPerMeter(int dotsPerMeter)
{
    // There are 0.0254 metres per inch, so 7874 dots per metre give 200 dpi. Zero or less means no
    // resolution is stated and gives 0.
    return dotsPerMeter > 0 ? int(std::lround(dotsPerMeter * 0.0254)) : 0;
}

int DotsPerMeterFromDpi(int dpi)
{
    return int(std::lround(dpi / 0.0254));
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

CxImageLite FrameFromQt(const QImage& image, int type)
{
    // Transparent parts are paper (a PNG or GIF with a transparent
    // background would turn black where the editor drops the alpha).
    CxImageLite frame(FaxPicture::OnWhite(image), type);
    frame.SetXDPI(DpiFromDotsPerMeter(image.dotsPerMeterX()));
    frame.SetYDPI(DpiFromDotsPerMeter(image.dotsPerMeterY()));
    return frame;
}

QVector<CxImageLite> ReadWithQt(const QString& path, int type, int onlyFrame, int* frameCount,
                                QString* error)
{
    QVector<CxImageLite> frames;
    QImageReader reader(path, QtFormatName(type));
    *frameCount = qMax(1, reader.imageCount());
    for (int i = 0; i < *frameCount; ++i)
    {
        if (onlyFrame < 0 || i == onlyFrame)
        {
            const QImage image = reader.read();
            if (!image.isNull())
                frames.append(FrameFromQt(image, type));
        }
        // Stops after the one frame asked for, or when the reader has no further frame; frames
        // before the one asked for are passed over without being decoded.
        if (i == onlyFrame || !reader.jumpToNextImage())
            break;
    }
    if (frames.isEmpty())
        SetError(error, reader.errorString());
    return frames;
}

QVector<CxImageLite> ReadAny(const QString& path, int onlyFrame, int* frameCount, int* type,
                             QString* error)
{
    *frameCount = 0;
    *type = CxImageLite::DetectType(path);
    // A file that cannot be opened also comes back unknown, with frameCount already set to 0.
    if (*type == CXIMAGE_FORMAT_UNKNOWN)
    {
        SetError(error, QStringLiteral("%1 is no image file of a known type").arg(path));
        return {};
    }
    if (*type == CXIMAGE_FORMAT_TIF)
        return CxTiffCodec::ReadFrames(path, onlyFrame, frameCount, error);
    return ReadWithQt(path, *type, onlyFrame, frameCount, error);
}
} // namespace

CxImageLite::CxImageLite(const QImage& image, int type) : m_image(image), m_type(type)
{
    // The count covers this picture alone; Load replaces it with the file's own count.
    m_frameCount = image.isNull() ? 0 : 1;
}

int CxImageLite::DetectType(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CXIMAGE_FORMAT_UNKNOWN;
    const QByteArray head = file.read(8);
    // These are the classic and BigTIFF headers in both byte orders.
    if (head.startsWith("II*\0") || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return CXIMAGE_FORMAT_TIF;
    if (head.startsWith("BM"))
        return CXIMAGE_FORMAT_BMP;
    if (head.startsWith("\xFF\xD8\xFF"))
        return CXIMAGE_FORMAT_JPG;
    if (head.startsWith("\x89PNG"))
        return CXIMAGE_FORMAT_PNG;
    if (head.startsWith("GIF8"))
        return CXIMAGE_FORMAT_GIF;
    if (head.startsWith(QByteArray("\0\0\1\0", 4)))
        return CXIMAGE_FORMAT_ICO;
    return CXIMAGE_FORMAT_UNKNOWN;
}

bool CxImageLite::Load(const QString& path, int frame)
{
    int frameCount = 0, type = CXIMAGE_FORMAT_UNKNOWN;
    QString error;
    // A negative frame is taken as the first, since -1 would ask ReadAny for every frame.
    const QVector<CxImageLite> frames = ReadAny(path, qMax(0, frame), &frameCount, &type, &error);
    *this = frames.isEmpty() ? CxImageLite() : frames.first();
    // The assignment brings in the frame's own error, such as a TIFF page that did not decode
    // carries. ReadAny's reason fills in only when the frame has none.
    if (!IsValid() && m_error.isEmpty())
        m_error = error;
    // The frame's own type and its count of 1 are replaced by the file's.
    m_type = type;
    m_frameCount = frameCount;
    return IsValid();
}

QVector<CxImageLite> CxImageLite::LoadFrames(const QString& path, int* frameCount, int* type,
                                             QString* error)
{
    return ReadAny(path, -1, frameCount, type, error);
}

QImage CxImageLite::ToFaxBits(const QImage& image)
{
    return FaxPicture::ToFaxBits(image);
}

bool CxImageLite::Save(const QString& path, int type, QString* error) const
{
    if (!IsValid())
    {
        SetError(error, QStringLiteral("no picture to save"));
        return false;
    }
    if (type == CXIMAGE_FORMAT_TIF)
        return CxTiffCodec::WritePages(path, {*this}, error);
    const char* format = QtFormatName(type);
    if (!format)
    {
        SetError(error, QStringLiteral("cannot write image type %1").arg(type));
        return false;
    }
    QImage image = m_image;
    // Resolution is set only when both axes are stated; otherwise the bitmap keeps the dots per
    // metre it already has.
    if (m_xDpi > 0 && m_yDpi > 0)
    {
        image.setDotsPerMeterX(DotsPerMeterFromDpi(m_xDpi));
        image.setDotsPerMeterY(DotsPerMeterFromDpi(m_yDpi));
    }
    QSaveFile file(path);
    if (!PrivateFileMode::Open(file))
    {
        SetError(error, file.errorString());
        return false;
    }
    QImageWriter writer(&file, format);
    if (!writer.write(image))
    {
        // Discards the temporary file, so the target stays as it was.
        file.cancelWriting();
        SetError(error, writer.errorString());
        return false;
    }
    // The rename over the target happens here.
    if (!file.commit())
    {
        SetError(error, file.errorString());
        return false;
    }
    return true;
}

bool CxImageLite::EncodeMultiPage(const QString& path, const QVector<CxImageLite>& pages, int type,
                                  QString* error)
{
    // Every type other than TIFF is refused, whatever the number of pages.
    if (type != CXIMAGE_FORMAT_TIF)
    {
        SetError(error, QStringLiteral("only TIFF files hold several pages"));
        return false;
    }
    return CxTiffCodec::WritePages(path, pages, error);
}
