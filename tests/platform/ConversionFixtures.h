#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

// Documents for the conversion tests, made on the spot, and a look into the
// fax TIFF files the converter writes.
namespace ConversionFixtures
{
// A PDF with the given number of text pages, printed by Ghostscript.
bool MakePdf(const QString& path, int pages);
// A PDF of scanned pages: each a full-page grey photograph with noise, the
// kind of page that costs Ghostscript most.
bool MakeScannedPdf(const QString& path, int pages);
// A PDF of text pages written directly (no Ghostscript on the way), each
// page A4 at the origin, or as scanning and page tools leave them: its
// MediaBox away from the origin, a CropBox inside, turned by /Rotate 270.
enum class PageBoxes
{
    Upright,
    TurnedAwayFromOrigin,
};
bool MakeTextPdf(const QString& path, int pages, PageBoxes boxes);
// A PDF that opens only with a password.
bool MakeEncryptedPdf(const QString& path);
// A PDF file of the given objects (dictionaries, streams), numbered from 1;
// the first is the catalog.
bool WritePdfObjects(const QString& path, const QList<QByteArray>& objects);
// Bytes that claim to be a PDF and are not.
bool MakeCorruptPdf(const QString& path);
// A colour photo-like picture (gradients and shapes) in the format of the suffix.
bool MakePhoto(const QString& path, int width, int height);
// An RGB TIFF (LZW) with a colour gradient.
bool MakeColourTiff(const QString& path, int width, int height);
// A fax TIFF whose pages are told apart by their length: page i has
// firstRows + i rows.
bool MakeFaxTiff(const QString& path, int pages, int firstRows);
// The same pages in a big-endian file (tiffcp -B).
bool MakeBigEndianCopy(const QString& from, const QString& to);
// A copy whose last directory points back at the first: a loop.
bool MakeLoopedCopy(const QString& from, const QString& to);
// A copy whose last directory points past the end of the file, as a file
// cut short after its pages were chained does.
bool MakeDanglingLastPointerCopy(const QString& from, const QString& to);
// How a PDF names a CJK font that it does not carry, as the writers in use
// do it.
enum class CjkPdfFont
{
    SongGbUcs2,     // STSong-Light, UniGB-UCS2-H (iText and the business software on it)
    SongGbk,        // STSong-Light, GBK-EUC-H (older Chinese PDF writers)
    MingCns,        // MSung-Light, UniCNS-UCS2-H (traditional Chinese)
    SimSunIdentity, // SimSun, Identity-H with a ToUnicode map (office PDF export without embedding)
};
// Where the characters of a CJK test page stand: one A4 page (595 x 842 pt),
// each character alone in a cell of kCjkCellPt points, kCjkFontPt high, the
// first baseline at kCjkFirstBaselinePt from the top and the lines
// kCjkLinePt apart, starting kCjkLeftPt from the left.
constexpr double kCjkCellPt = 30;
constexpr double kCjkFontPt = 20;
constexpr double kCjkLeftPt = 72;
constexpr double kCjkFirstBaselinePt = 142;
constexpr double kCjkLinePt = 40;
// A PDF of lines of text (Chinese mixed with digits and Latin letters) in a
// font that it names and does not embed.
bool MakeCjkPdf(const QString& path, const QStringList& lines, CjkPdfFont font);
// The character cell of line, column on a fax page (1728 x 2292 dots) made
// from such a PDF, and the same text drawn with the font file fontFile, as
// a reference of what legible text looks like.
QRect CjkCellOnFaxPage(int line, int column);
QImage DrawCjkReference(const QStringList& lines, const QString& fontFile);
// How alike the glyph in cell of page is to the one in reference: 1 for the
// same shape (after aligning their ink), near 0 for another glyph or none.
double GlyphLikeness(const QImage& page, const QImage& reference, const QRect& cell);
// An all-black picture.
bool MakeBlackPicture(const QString& path, int width, int height);
// A picture like a long screenshot: lines of "words" (black blocks) across,
// lineRows high, ending each periodRows.
bool MakeTextLinesPicture(const QString& path, int width, int height, int lineRows, int periodRows);
// A page of a TIFF file as an image (null when it cannot be read).
QImage ReadPageImage(const QString& path, int page);

// Characters that print in different fonts, or in none. Each is printed
// alone between two "H"s ("H c H"), and the ink between the Hs shows
// whether it printed.
struct TextCharacter
{
    const char* row;
    const char* character; // UTF-8
    bool inNoFont;         // no font anywhere has it: printed as a box
};
extern const TextCharacter kTextCharacters[8];
// A table test's rows: the column "index" into kTextCharacters.
void AddTextCharacterRows();
// Why the row cannot be checked here: no installed font has the character
// meant to be drawn, or one has the character meant to be in none. Empty
// when it can.
QString UnfitOnThisMachine(const TextCharacter& row);
// The rows [first, last] of each band of ink on the page, top to bottom.
std::vector<QPair<int, int>> InkBands(const QImage& page);
// Whether the rows [first, last] of the page hold ink between their first
// and last piece of ink: the character between the two "H"s.
bool InkBetweenOuterPieces(const QImage& page, int first, int last);
// The "U+XXXX" of c, as messages name it.
QString CodePointName(char32_t c);

// A short text file.
bool MakeText(const QString& path, const QByteArray& text);
// The sample spreadsheet of the source tree.
QString ExampleXls();
// A presentation of the given number of slides, each with a line of text,
// saved by LibreOffice in the format of the suffix (pptx, ppt, odp).
bool MakePresentation(const QString& path, int slides);
// A letter saved by LibreOffice as a Word 97-2003 document (as WPS Writer
// saves its .wps files), whatever the suffix.
bool MakeWordDocument(const QString& path);
// The same letter saved by LibreOffice as Word's current format (.docx).
bool MakeWordXmlDocument(const QString& path);
// A one-page template of an office suite, by the path's suffix: ott, ots,
// otp, otg, dotx, xltx or potx (LibreOffice saves it).
bool MakeOfficeTemplate(const QString& path);

// The bridge script between the converter and LibreOffice, in the source tree.
QString OfficeBridgeScript();

// Writes an executable shell script.
bool MakeScript(const QString& path, const QByteArray& body);

struct PageInfo
{
    int width = 0;
    int rows = 0;
    int bitsPerSample = 0;
    int compression = 0;
    float xDpi = 0;
    float yDpi = 0;
    int strips = 0;
    bool decodes = false; // every row decodes without an error
};

// Every page of a TIFF file; empty when it cannot be read.
std::vector<PageInfo> ReadPages(const QString& path);
// True when every page is a G3 fax page of 1728 dots at 204 x 196 dpi, one
// strip, that decodes; the failing detail goes to *why.
bool IsFaxDocument(const std::vector<PageInfo>& pages, QString* why);
// The compressed bytes of every strip of every page, in order.
QByteArray RawStrips(const QString& path);

// Names in a folder other than the ones listed (leftover temporary files).
QStringList Leftovers(const QString& folder, const QStringList& expected);
} // namespace ConversionFixtures
