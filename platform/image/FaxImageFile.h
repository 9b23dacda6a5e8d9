#pragma once

#include "FaxPageDecoder.h"
#include "FaxPageRows.h"
#include "FaxTiff.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

typedef struct tiff TIFF;

// What a page's directory states, known without decoding the page.
struct FaxPageInfo
{
    int width = 0;
    int height = 0;
    int xDpi = 0; // dots per inch as the file states them; 0 when it states none
    int yDpi = 0;
    bool bilevel = false;
    int compression = 1; // libtiff's COMPRESSION_* value
};

// One decoded page.
struct FaxImagePage
{
    // Format_Mono (index 0 white, index 1 black) for a bilevel page; else
    // Grayscale8, RGB32 or ARGB32. Null when the page does not decode. Its
    // dots per metre carry the stated resolution, when there is one.
    QImage image;
    FaxPageInfo info;
    QString error; // why the page does not decode
    bool IsValid() const { return !image.isNull(); }
};

// A multi-page fax TIFF held open for reading pages in any order: the file
// is opened and its directories are walked once; decoding page n then goes
// straight to that page's directory, without reading the file again. The one
// reader of fax images for the conversion, the image editor and the page view.
//
// It is also the one page count of a fax, for every program: the page view,
// the editor, the converter, the fax lists, the page-text reader and the
// demo server count through it. The count is honest: a page whose directory
// the chain names but which cannot be read still counts, and reading it
// fails with the reason. Thumbnails (reduced-resolution subfiles) are no
// pages, unless the file holds nothing else. A chain that turns back to an
// earlier directory ends there: the pages before the loop are counted, and
// the file is damaged (ChainProblemText), which every program refuses alike.
// Nothing a broken file states can make it allocate or read without bound
// (see FaxPageDecoder).
class FaxImageFile
{
public:
    // More pages than any fax has; a longer chain is cut here. Well above
    // the longest fax a modem or the service brings, within the 16 bits a
    // fax record keeps its page count in, and low enough that walking a
    // hostile file's chain stays cheap wherever a page count is asked.
    static constexpr int kMaxPages = 10000;

    // The pages of the fax file at path, or of a TIFF held in memory, as
    // PageCount counts them; 0 when it is missing or no readable TIFF.
    static int CountPages(const QString& path);
    static int CountPages(const QByteArray& tiff);
    // The pages of a file another program is still writing that are written
    // so far: a page counts once its directory and the link after it lie
    // whole in the file (libtiff writes the link last).
    static int CountWrittenPages(const QString& path);
    // Largest file read into memory for its tiled pages; a larger one has
    // them read from disk.
    static constexpr qint64 kMaxMappedBytes = FaxTiff::kMaxLibtiffAlloc;

    FaxImageFile() = default;
    ~FaxImageFile();
    FaxImageFile(const FaxImageFile&) = delete;
    FaxImageFile& operator=(const FaxImageFile&) = delete;

    // Opens the file (closing any other); false with ErrorString() when it is
    // missing or no TIFF with a readable first page directory.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_pTiff != nullptr; }
    const QString& GetPath() const { return m_strPath; }
    const QString& ErrorString() const { return m_strError; }

    int PageCount() const { return m_pages.size(); }
    // Reduced-resolution images (thumbnails) in the file, left out of the
    // pages: such a file is no fax file to pass on as it is.
    int SkippedSubfiles() const { return m_nSkippedSubfiles; }
    // The directory's statement of a page; all zero for a page out of range
    // or one whose directory cannot be read.
    FaxPageInfo PageInfo(int index) const;
    // Decodes page index (0-based). A page that does not decode whole comes
    // back without image and with the reason. A bilevel page is written
    // into reuse's memory when nothing else holds it and it has the page's
    // size (a page view turning pages decodes into one buffer).
    FaxImagePage ReadPage(int index, QImage reuse = QImage());
    // Decodes page index scaled down to size (at most the page's own) as it
    // reads it, never holding the page whole (see
    // FaxPageDecoder::DecodeScaled); its resolution scaled with it.
    FaxImagePage ReadPageScaled(int index, const QSize& size);
    // The rows of page index scaled down to size as ReadPageScaled scales
    // them, laid on white (RGB32), each handed to sink as it is made. False,
    // with the reason, when the page does not decode whole.
    bool ReadPageScaledRows(int index, const QSize& size, const FaxPageDecoder::ScaledRowSink& sink,
                            QString* error);
    // Decodes a bilevel page (PageInfo(index).bilevel) row by row into rows,
    // as runs, without holding the page. False, with the reason, when the
    // page is not bilevel or does not decode whole; rows may have taken some
    // rows by then.
    bool ReadPageRows(int index, FaxPageRows& rows, QString* error = nullptr);

    // Why page index (0-based) does not decode, for the user, in Chinese and
    // naming the page by its 1-based number: its directory lies past the end
    // of the file or is damaged, it claims a size beyond any page read here,
    // it is of a kind not read here (CMYK at 16 bits, an unknown
    // compression: named, never called damage), or its image data is
    // damaged or cut short. The one reason the editor, the converter and the
    // page view give; empty for a page that decodes. Read whole (the default)
    // a page must be within FaxPageBounds::Holds; read scaled
    // (ReadPageScaled) it may be as large as FaxPageBounds::Reads allows.
    QString PageProblemText(int index, bool scaled = false);
    // The reason for a page index whose data a check found damaged though
    // it may still decode (rows padded or cut to their width).
    static QString DamagedPageText(int index);
    // The reason judged from page index's directory alone, before anything
    // is decoded or allocated for its image: the directory is damaged, the
    // page is empty, no reader here reads a page of its size
    // (FaxPageBounds::Reads), its strips or tiles lie past the end of the
    // file, or they hold too few bytes for the size it claims. Empty when
    // the directory promises a page that can be shown.
    QString PageHeaderProblemText(int index);
    // Why the file's chain of page directories is damaged, for the user and
    // naming the page whose link turns back to an earlier one; empty when
    // the chain ends as it should. The page view, the editor, the converter
    // and the download check all refuse such a file with this reason.
    QString ChainProblemText() const;
    // The first such reason among the open file's pages, then the chain's;
    // empty when every page passes. Reads directories only, so a hostile
    // file costs no more than its size.
    QString HeaderProblemText();

    // The libtiff handle set to page index's directory, for copying its
    // compressed strips; null when that directory cannot be read. Valid until
    // the next call on this object.
    TIFF* SelectPage(int index);

    // The resolution a page is shown and printed at. What the page states
    // comes first; a page of the fax width (1728 dots) that is bilevel and
    // states nothing is a fax page, at 204 x 196 dpi, or 204 x 98 when it is
    // no longer than a normal-resolution page; otherwise a missing axis takes
    // the other's value and a page stating neither takes fallbackDpi.
    static QPoint ShownResolution(const QSize& size, bool bilevel, int xDpi, int yDpi,
                                  int fallbackDpi);
    // Longest page taken for a normal-resolution (98 lpi) fax: legal paper
    // is 1372 rows at 98 lpi, letter 2156 rows at 196 lpi.
    static constexpr int kMaxNormalFaxRows = 1500;

private:
    struct Page
    {
        uint64_t offset = 0;
        FaxPageInfo info;
        QString brokenDirectory; // why the directory cannot be read; empty when it can
    };

    void WalkDirectories();
    // Whether the last page's directory, with its link to the next, lies
    // whole in the file.
    bool LastDirectoryLinked() const;
    // The page's directory made current for decoding it; null, with the
    // reason, when it cannot be. Notes libtiff's errors so far. Read in
    // rows, a page's tiles are read from disk whatever their size.
    TIFF* StartReading(int index, QString* error, bool inRows = false);
    // Whether the page decoded whole: decoded, and libtiff reported no
    // error on the way; else the reason.
    bool FinishReading(int index, bool decoded, QString* error) const;
    // Whether every strip or tile of the current page of tif lies within the
    // file; *stored: the bytes they hold.
    static bool DataWithinFile(TIFF* tif, uint64_t* stored);
    // Why page index, which did not decode (decodeError: the reader's
    // reason), is of a kind not read here; empty when its kind is read and
    // its data is what failed.
    QString UnreadKindProblemText(int index, const QString& decodeError);
    TIFF* SelectMappedPage(int index);

    TIFF* m_pTiff = nullptr;
    // The file read into memory once a tiled colour or grey page needs it;
    // null until then, or when the file is too large for that.
    TIFF* m_pMappedTiff = nullptr;
    std::unique_ptr<FaxTiff::Messages> m_pMessages;
    QVector<Page> m_pages;
    int m_nSkippedSubfiles = 0;
    int m_nLoopAfterPage = 0; // the page whose link turns back; 0 for a sound chain
    QString m_strPath;
    QString m_strError;
    int m_nErrorsBefore = 0;
};
