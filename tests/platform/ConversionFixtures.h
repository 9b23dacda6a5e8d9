#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Documents for the conversion tests, made on the spot, and a look into the
// fax TIFF files the converter writes.
namespace ConversionFixtures
{
// A PDF with the given number of text pages, printed by Ghostscript.
bool MakePdf(const QString& path, int pages);
// A PDF that opens only with a password.
bool MakeEncryptedPdf(const QString& path);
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
// A short text file.
bool MakeText(const QString& path, const QByteArray& text);
// The sample spreadsheet of the source tree.
QString ExampleXls();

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
