#pragma once

#include "FaxPageBands.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

// Image type ids of the image kit; the editor remembers the type of the file it
// opened and writes the file back in the same type.
enum CXIMAGE_FORMAT
{
    CXIMAGE_FORMAT_UNKNOWN = 0,
    CXIMAGE_FORMAT_BMP = 1,
    CXIMAGE_FORMAT_GIF = 2,
    CXIMAGE_FORMAT_JPG = 3,
    CXIMAGE_FORMAT_PNG = 4,
    CXIMAGE_FORMAT_ICO = 5,
    CXIMAGE_FORMAT_TIF = 6,
};

// The image kit of the fax image editor: one picture (one frame of a file) with
// its type and resolution, read with the format taken from the content.
//
// One-bit pages stay one-bit in memory (QImage::Format_Mono, index 0 white,
// index 1 black), so a long fax costs an eighth of a byte per pixel. A TIFF
// page larger than one read whole (FaxPageBounds) is held scaled down, in
// grey or colour, and knows the size it is stored at. TIFF goes through
// libtiff; the other formats through Qt's image readers and writers. Every
// save writes a temporary file beside the target and renames it over the
// target only once the encoder has finished without error.
class CxImageLite
{
public:
    CxImageLite() = default;
    // A picture made from a bitmap, e.g. a page with its stamps burnt in.
    explicit CxImageLite(const QImage& image, int type = CXIMAGE_FORMAT_UNKNOWN);

    // Loads one frame of a file; the format comes from the content, not the
    // name. False when the file or the frame cannot be decoded.
    bool Load(const QString& path, int frame = 0);
    // Every frame of a file in order, in one pass. A TIFF gives one frame per
    // page it states: a page that does not decode is an invalid frame whose
    // GetLastError says why, so the count stays honest. Frames of other types
    // that do not decode are left out. `frameCount` receives the number the
    // file states (at least 1 when the file is readable, 0 when not), `type`
    // the file's type and `error` a reason when no frame is valid.
    static QVector<CxImageLite> LoadFrames(const QString& path, int* frameCount, int* type,
                                           QString* error = nullptr);
    // The type of a file from its first bytes; CXIMAGE_FORMAT_UNKNOWN if none.
    static int DetectType(const QString& path);

    bool IsValid() const { return !m_image.isNull(); }
    // The page as its file stores it: its size, and whether it is bilevel.
    // A picture held scaled down (a page larger than one read whole) is
    // smaller than its stored size; any other has the stored size.
    QSize GetStoredSize() const { return m_storedSize.isValid() ? m_storedSize : m_image.size(); }
    bool IsStoredBilevel() const
    {
        return m_storedSize.isValid() ? m_bStoredBilevel : m_image.depth() == 1;
    }
    bool IsHeldScaled() const { return IsValid() && GetStoredSize() != m_image.size(); }
    void SetStoredPage(const QSize& size, bool bilevel)
    {
        m_storedSize = size;
        m_bStoredBilevel = bilevel;
    }
    // Where a page held scaled is written from at its stored size: page
    // `page` (0-based) of the bilevel TIFF at path, each band of its rows
    // through filter (what was placed on the held picture, drawn at the
    // stored size). Without it, a page held scaled is not written.
    struct StoredSource
    {
        QString path;
        int page = -1;
        FaxPageBands::Filter filter;
    };
    void SetStoredSource(const StoredSource& source) { m_storedSource = source; }
    const StoredSource& GetStoredSource() const { return m_storedSource; }
    int GetType() const { return m_type; }
    int GetNumFrames() const { return m_frameCount; }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    // Dots per inch as the file states them; 0 when it states none.
    int GetXDPI() const { return m_xDpi; }
    int GetYDPI() const { return m_yDpi; }
    void SetXDPI(int dpi) { m_xDpi = dpi; }
    void SetYDPI(int dpi) { m_yDpi = dpi; }
    // For TIFF a non-zero option is the compression scheme (3: CCITT Group 3,
    // 4: Group 4, 5: LZW, 1: none); CCITT schemes take one-bit pages only, so
    // other pages are dithered to one bit when written with them.
    void SetCodecOption(int option) { m_codecOption = option; }
    int GetCodecOption() const { return m_codecOption; }

    const QImage& GetImage() const { return m_image; }
    // Why the picture is not valid; empty when nothing was reported.
    const QString& GetLastError() const { return m_error; }
    void SetLastError(const QString& error) { m_error = error; }

    // Writes this picture alone in the given type.
    bool Save(const QString& path, int type, QString* error = nullptr) const;
    // Writes several pictures as one multi-page file (TIFF only). The target is
    // replaced only when every page was encoded and the file was flushed.
    static bool EncodeMultiPage(const QString& path, const QVector<CxImageLite>& pages, int type,
                                QString* error = nullptr);

    // A one-bit copy with index 0 white and index 1 black, as fax pages keep it.
    static QImage ToFaxBits(const QImage& image);

private:
    QImage m_image;
    int m_type = CXIMAGE_FORMAT_UNKNOWN;
    int m_frameCount = 0;
    int m_xDpi = 0;
    int m_yDpi = 0;
    int m_codecOption = 0;
    QString m_error;
    QSize m_storedSize; // invalid: the picture's own
    bool m_bStoredBilevel = false;
    StoredSource m_storedSource;
};
