/*
 * Builds input files for the conversion tests and helpers to judge the output. PDFs come from
 * Ghostscript, from hand-written object lists (plain, rotated or CJK text), from QPdfWriter scans,
 * and from LibreOffice for office formats. It also makes images, colour and fax TIFFs, and TIFFs
 * with a broken directory chain. The checks read TIFF pages back with libtiff, test them against
 * the fax format, and compare CJK glyphs drawn by FreeType with the faxed page. Geometry is shared
 * through the kCjk constants and FaxDotOf, which map A4 points to fax dots. The character table
 * and its row helpers let the tests skip a character whose font coverage differs from what is
 * expected on this machine.
 */
#include "ConversionFixtures.h"

#include "FaxImageFile.h"
#include "FaxTiff.h"
#include "FaxTiffWriter.h"
#include "OfficeProfile.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <map>
#include <tiffio.h>
#include <vector>

namespace ConversionFixtures
{
namespace
{
QByteArray PostScriptPages(int pages)
{
    // Each page gets a "Page n" heading at y 760, then 40 lines every 15 pt, from 740 down to 155.
    QByteArray ps = "%!PS\n/Helvetica findfont 12 scalefont setfont\n";
    for (int page = 1; page <= pages; ++page)
    {
        ps += "72 760 moveto (Page " + QByteArray::number(page) + ") show\n";
        for (int line = 0; line < 40; ++line)
            ps += "72 " + QByteArray::number(740 - line * 15) +
                  " moveto (The quick brown fox jumps over the lazy dog " +
                  QByteArray::number(line) + ") show\n";
        ps += "showpage\n";
    }
    return ps;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when every byte was written, so a short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Stream(const QByteArray& data)
{
    // /Length is the size of data alone, not counting the newlines that surround it. "BT" gives
    // /Length 2.
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct CjkFontSpec
{
    const char* name;
    const char* encoding;
    const char* ordering;
    int supplement;
};

CjkFontSpec SpecOf(CjkPdfFont font)
{
    switch (font)
    {
    case CjkPdfFont::SongGbUcs2:
        return {"STSong-Light", "UniGB-UCS2-H", "GB1", 2};
    case CjkPdfFont::SongGbk:
        return {"STSong-Light", "GBK-EUC-H", "GB1", 2};
    case CjkPdfFont::MingCns:
        return {"MSung-Light", "UniCNS-UCS2-H", "CNS1", 0};
    case CjkPdfFont::SimSunIdentity:
        // SimSunIdentity falls through to the return below, as would any value outside the listed
        // cases.
        break;
    }
    return {"SimSun", "Identity-H", "Identity", 0};
}

// The bytes that show character c in the font's encoding; for Identity-H
// the next free character id, remembered in *ids.
QByteArray CodeOf(QChar c, CjkPdfFont font, std::map<ushort, int>* ids)
{
    switch (font)
    {
    case CjkPdfFont::SongGbk:
        // For SongGbk, the character goes through Qt's GBK codec.
        return QTextCodec::codecForName("GBK")->fromUnicode(QString(c));
    case CjkPdfFont::SimSunIdentity:
    {
        // emplace leaves an existing entry alone, so a repeated character keeps its first id. Ids
        // start at 1 in the order first seen: the first character is 00 01, and a new second one
        // is 00 02.
        const int id = ids->emplace(c.unicode(), int(ids->size()) + 1).first->second;
        return QByteArray(1, char(id >> 8)) + char(id & 0xff);
    }
    default:
        break;
    }
    // Other fonts get the character's UTF-16 code unit as two big-endian bytes.
    return QByteArray(1, char(c.unicode() >> 8)) + char(c.unicode() & 0xff);
}

QByteArray ToUnicodeMap(const std::map<ushort, int>& ids)
{
    // The bfchar count written here is ids.size(), the same number of lines the loop writes.
    QByteArray map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                     "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                     QByteArray::number(int(ids.size())) + " beginbfchar\n";
    // std::map is keyed by Unicode, so the entries are sorted by character, each mapping its id
    // back to its code.
    for (const auto& [unicode, id] : ids)
        map += QString::asprintf("<%04X> <%04X>\n", id, unicode).toLatin1();
    return map + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

// Fax dots across and rows down of a point on the A4 page, as Ghostscript
// fits the page onto the fax page: centred across, full height.
QPointF FaxDotOf(double xPt, double yPt)
{
    // The A4 width of 595 pt, converted to dots across, leaves spare width that is split evenly on
    // both sides. Rows take no offset because the height fills the page.
    const double offset = (FaxTiff::kPageWidth - 595.0 * FaxTiff::kXDpi / 72) / 2;
    return QPointF(offset + xPt * FaxTiff::kXDpi / 72, yPt * FaxTiff::kYDpi / 72);
}

QPointF BaselineOf(int line, int column)
{
    // y counts down from the top of the page. MakeCjkPdf turns it into PDF's upward y as 842 - y.
    return QPointF(kCjkLeftPt + column * kCjkCellPt, kCjkFirstBaselinePt + line * kCjkLinePt);
}

QImage Grey(const QImage& image)
{
    return image.convertToFormat(QImage::Format_Grayscale8);
}

bool Inked(const QImage& grey, int x, int y)
{
    // Points outside the image count as blank, so callers can probe past the edges.
    return x >= 0 && y >= 0 && x < grey.width() && y < grey.height() &&
           grey.constScanLine(y)[x] < 128;
}

QRect InkBox(const QImage& grey, const QRect& cell)
{
    QRect box;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (Inked(grey, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Part of the ink of a (in box a) that has ink of b (in box b) at the same
// place after aligning the boxes, give or take a dot.
double Covered(const QImage& a, const QRect& boxA, const QImage& b, const QRect& boxB)
{
    int ink = 0;
    int covered = 0;
    for (int y = 0; y < boxA.height(); ++y)
        for (int x = 0; x < boxA.width(); ++x)
        {
            if (!Inked(a, boxA.left() + x, boxA.top() + y))
                continue;
            ++ink;
            bool near = false;
            // A dot counts as covered if b has ink anywhere in the 3x3 neighbourhood at the same
            // offset inside b's box. For example, 90 covered dots out of 100 inked dots give 0.9.
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = boxB.contains(boxB.left() + x + dx, boxB.top() + y + dy) &&
                           Inked(b, boxB.left() + x + dx, boxB.top() + y + dy);
            covered += near ? 1 : 0;
        }
    return ink == 0 ? 0.0 : double(covered) / ink;
}

bool PdfWrite(const QString& path, int pages, const std::vector<std::string>& extra)
{
    // The PostScript source lives in a temporary folder, which is removed when this returns.
    QTemporaryDir dir;
    const QString ps = dir.filePath(QStringLiteral("pages.ps"));
    if (!WriteBytes(ps, PostScriptPages(pages)))
        return false;
    std::vector<std::string> args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"};
    args.insert(args.end(), extra.begin(), extra.end());
    // '%' in an output name would be read as a page-number pattern.
    args.push_back(
        "-sOutputFile=" +
        QFile::encodeName(QString(path).replace('%', QLatin1String("%%"))).toStdString());
    args.push_back(QFile::encodeName(ps).toStdString());
    return ProgramRunner::Run("/usr/bin/gs", args, 60000).Succeeded();
}
} // namespace

bool WritePdfObjects(const QString& path, const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i)
    {
        // The byte offset of each object is recorded before it is appended, for the xref table.
        offsets << out.size();
        // Object i is numbered i + 1, so objects[0] must be the catalog that the trailer names as
        // 1 0 R.
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = out.size();
    // Entry 0 is the usual free head of the list. Each entry below is a 10-digit offset in a
    // fixed-width line.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return WriteBytes(path, out);
}

bool MakePdf(const QString& path, int pages)
{
    return PdfWrite(path, pages, {});
}

bool MakeTextPdf(const QString& path, int pages, PageBoxes boxes)
{
    // The turned box is still 595 by 842 pt, but starts at (-300, -400), with a smaller crop box
    // inside and a quarter turn.
    const bool turned = boxes == PageBoxes::TurnedAwayFromOrigin;
    const QByteArray pageBoxes =
        turned ? "/MediaBox [-300 -400 295 442] /CropBox [-290 -390 285 432] /Rotate 270"
               : "/MediaBox [0 0 595 842]";
    // The text stands where it stands on an A4 page at the origin.
    const QByteArray shift = turned ? "1 0 0 1 -300 -400 cm\n" : "";
    // Objects 1 and 3 are fixed, and object 2 is filled in after the loop once the kids are known.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int page = 1; page <= pages; ++page)
    {
        QByteArray text =
            shift + "BT /F1 12 Tf 72 760 Td (Page " + QByteArray::number(page) + ") Tj ET\n";
        for (int line = 0; line < 40; ++line)
            text += "BT /F1 12 Tf 72 " + QByteArray::number(740 - line * 15) +
                    " Td (The quick brown fox jumps over the lazy dog " + QByteArray::number(line) +
                    ") Tj ET\n";
        // Page n's page object and content stream take the next two numbers: page 1 gets 4 and 5,
        // and page 2 gets 6 and 7.
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R " + pageBoxes + " /Contents " +
                       QByteArray::number(objects.size() + 2) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>"
                << Stream(text);
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return WritePdfObjects(path, objects);
}

bool MakeScannedPdf(const QString& path, int pages)
{
    // 200 dpi A4, noisy as a scan is, so no compression makes it light.
    QImage scan(1654, 2339, QImage::Format_Grayscale8);
    uint32_t noise = 12345;
    for (int y = 0; y < scan.height(); ++y)
    {
        uchar* row = scan.scanLine(y);
        for (int x = 0; x < scan.width(); ++x)
        {
            // A fixed seed makes the noise the same on every run. The top five bits add 0 to 31 to
            // a base rising from 120 at the left, capped at 255.
            noise = noise * 1103515245u + 12345u;
            row[x] = uchar(std::min(255, 120 + x * 100 / scan.width() + int(noise >> 27)));
        }
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(200);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page)
    {
        if (page > 0)
            writer.newPage();
        painter.drawImage(QPoint(0, 0), scan);
    }
    // The result of end() reports whether the PDF was finished.
    return painter.end();
}

bool MakeEncryptedPdf(const QString& path)
{
    // The user password is needed to open the file, not just to change it.
    return PdfWrite(
        path, 1,
        {"-sOwnerPassword=owner", "-sUserPassword=secret", "-dEncryptionR=3", "-dKeyLength=128"});
}

bool MakeCorruptPdf(const QString& path)
{
    // The catalog dictionary is never closed and there is no xref, only filler bytes and a final
    // %%EOF.
    QByteArray bytes = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R";
    for (int i = 0; i < 200; ++i)
        bytes += char((i * 37) & 0xff);
    return WriteBytes(path, bytes + "\n%%EOF\n");
}

bool MakePhoto(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 220, 160));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(30, 120, 40));
    // The ellipses are sized from the picture's own dimensions, so any size gives the same scene.
    painter.drawEllipse(QPoint(width / 3, height * 3 / 4), width / 4, height / 6);
    painter.setBrush(QColor(240, 200, 30));
    painter.drawEllipse(QPoint(width * 3 / 4, height / 4), width / 10, width / 10);
    painter.end();
    return image.save(path);
}

bool MakeColourTiff(const QString& path, int width, int height)
{
    TIFF* tif = FaxTiff::OpenQuiet(QFile::encodeName(path).toStdString(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    std::vector<unsigned char> line(size_t(width) * 3);
    bool ok = true;
    // Writing stops at the first scanline that fails. The file is still closed, and false is
    // returned.
    for (int row = 0; row < height && ok; ++row)
    {
        for (int col = 0; col < width; ++col)
        {
            // Red rises across the width and green down the height, while blue stays at 128. Each
            // pixel's value depends on its position.
            line[size_t(col) * 3] = (unsigned char)(col * 255 / width);
            line[size_t(col) * 3 + 1] = (unsigned char)(row * 255 / height);
            line[size_t(col) * 3 + 2] = 128;
        }
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(row), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

bool MakeFaxTiff(const QString& path, int pages, int firstRows)
{
    FaxTiffWriter writer(QFile::encodeName(path).toStdString());
    for (int i = 0; i < pages; ++i)
    {
        // Page i is firstRows + i rows tall and its block moves 20 dots right, so the pages differ
        // in both size and content.
        QImage drawn(FaxTiff::kPageWidth, firstRows + i, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        painter.fillRect(100 + i * 20, 10, 400, (firstRows + i) / 2, Qt::black);
        painter.end();
        // A threshold, not dithering, turns the white and black drawing into 1 bit with no stray
        // dots.
        QImage page = drawn.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        page.setDotsPerMeterX(8031);
        page.setDotsPerMeterY(7717);
        if (!writer.AddImagePage(page))
            return false;
    }
    return writer.Commit();
}

bool MakeBigEndianCopy(const QString& from, const QString& to)
{
    // tiffcp -B rewrites the file in big-endian byte order.
    return ProgramRunner::Run(
               "/usr/bin/tiffcp",
               {"-B", QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString()},
               60000)
        .Succeeded();
}

namespace
{
// A copy whose last directory's next pointer is set by next(first
// directory, file size).
bool WithLastPointer(const QString& from, const QString& to,
                     quint32 (*next)(quint32 first, quint32 size))
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    // Reads little-endian values; the "II*" check below rejects big-endian files.
    auto u16 = [&](int at) { return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (!bytes.startsWith("II*"))
        return false;
    const quint32 first = u32(4);
    quint32 offset = first;
    // The guard gives up after 1000 directories, and so does a pointer past the end of the file.
    for (int guard = 0; guard < 1000; ++guard)
    {
        // A directory holds a 2-byte entry count, then 12 bytes per entry, then the next pointer.
        // A directory at 8 with 10 entries has its pointer at 130.
        const int nextAt = int(offset) + 2 + u16(int(offset)) * 12;
        if (nextAt + 4 > bytes.size())
            return false;
        offset = u32(nextAt);
        if (offset == 0)
        {
            // Only the pointer of the last directory is rewritten. Every other byte of the copy
            // matches the source.
            const quint32 pointer = next(first, quint32(bytes.size()));
            for (int i = 0; i < 4; ++i)
                bytes[nextAt + i] = char((pointer >> (8 * i)) & 0xff);
            return WriteBytes(to, bytes);
        }
    }
    return false;
}
} // namespace

bool MakeLoopedCopy(const QString& from, const QString& to)
{
    // The last directory points back to the first, so the chain has no end.
    return WithLastPointer(from, to, [](quint32 first, quint32) { return first; });
}

bool MakeDanglingLastPointerCopy(const QString& from, const QString& to)
{
    // The last pointer lands 4096 bytes past the end of the file.
    return WithLastPointer(from, to, [](quint32, quint32 size) { return size + 4096; });
}

bool MakeCjkPdf(const QString& path, const QStringList& lines, CjkPdfFont font)
{
    const CjkFontSpec spec = SpecOf(font);
    std::map<ushort, int> ids;
    QByteArray text = "BT /F1 " + QByteArray::number(kCjkFontPt) + " Tf\n";
    // Each character gets its own Tm at the baseline of its cell, so placement does not depend on
    // the font's advance widths.
    for (int line = 0; line < lines.size(); ++line)
        for (int column = 0; column < lines[line].size(); ++column)
        {
            const QPointF at = BaselineOf(line, column);
            text += QString::asprintf("1 0 0 1 %.2f %.2f Tm <", at.x(), 842 - at.y()).toLatin1() +
                    CodeOf(lines[line][column], font, &ids).toHex().toUpper() + "> Tj\n";
        }
    text += "ET";
    const bool identity = font == CjkPdfFont::SimSunIdentity;
    // Objects: 1 catalog, 2 pages, 3 the page, 4 the content, 5 the Type0 font, 6 its CID font, 7
    // the descriptor. No font file is embedded, so the renderer has to supply the glyphs.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R "
        ">> >> /Contents 4 0 R >>",
        Stream(text),
        QByteArray("<< /Type /Font /Subtype /Type0 /BaseFont /") + spec.name + " /Encoding /" +
            spec.encoding + " /DescendantFonts [6 0 R]" + (identity ? " /ToUnicode 8 0 R" : "") +
            " >>",
        QByteArray("<< /Type /Font /Subtype /") + (identity ? "CIDFontType2" : "CIDFontType0") +
            " /BaseFont /" + spec.name + " /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
            spec.ordering + ") /Supplement " + QByteArray::number(spec.supplement) +
            " >> /FontDescriptor 7 0 R /DW 1000" + (identity ? " /CIDToGIDMap /Identity" : "") +
            " >>",
        QByteArray("<< /Type /FontDescriptor /FontName /") + spec.name +
            " /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
            "/CapHeight 880 /StemV 93 >>"};
    // Only the Identity-H font gets object 8, the map from ids back to Unicode.
    if (identity)
        objects << Stream(ToUnicodeMap(ids));
    return WritePdfObjects(path, objects);
}

QRect CjkCellOnFaxPage(int line, int column)
{
    const QPointF baseline = BaselineOf(line, column);
    // The cell runs from a sixth of a cell left of the baseline point to five sixths right of it,
    // and from 1.2 font sizes above to 0.4 below.
    const QPointF topLeft =
        FaxDotOf(baseline.x() - kCjkCellPt / 6, baseline.y() - kCjkFontPt * 1.2);
    const QPointF bottomRight =
        FaxDotOf(baseline.x() + kCjkCellPt * 5 / 6, baseline.y() + kCjkFontPt * 0.4);
    // toAlignedRect rounds outward, so the cell never cuts off a partly covered dot.
    return QRectF(topLeft, bottomRight).toAlignedRect();
}

QImage DrawCjkReference(const QStringList& lines, const QString& fontFile)
{
    FT_Library library = nullptr;
    // A null image means FreeType or the font could not be loaded. A failed size setting also
    // leaves page null.
    if (FT_Init_FreeType(&library) != 0)
        return QImage();
    FT_Face face = nullptr;
    QImage page;
    // The em at the font size, at the fax resolution across and down.
    if (FT_New_Face(library, QFile::encodeName(fontFile).constData(), 0, &face) == 0 &&
        FT_Set_Char_Size(face, 0, FT_F26Dot6(kCjkFontPt * 64), FT_UInt(FaxTiff::kXDpi),
                         FT_UInt(FaxTiff::kYDpi)) == 0)
    {
        page = QImage(FaxTiff::kPageWidth, FaxTiff::kA4Rows, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        for (int line = 0; line < lines.size(); ++line)
            for (int column = 0; column < lines[line].size(); ++column)
            {
                // A character the font cannot render is skipped, leaving its cell blank.
                if (FT_Load_Char(face, lines[line][column].unicode(),
                                 FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
                    continue;
                const FT_Bitmap& glyph = face->glyph->bitmap;
                const QPointF at = BaselineOf(line, column);
                const QPoint origin = FaxDotOf(at.x(), at.y()).toPoint();
                for (unsigned row = 0; row < glyph.rows; ++row)
                    for (unsigned col = 0; col < glyph.width; ++col)
                    {
                        // In a mono bitmap each row has pitch bytes, one bit per dot, with the
                        // highest bit first.
                        const uchar bits = glyph.buffer[int(row) * glyph.pitch + int(col / 8)];
                        const int x = origin.x() + face->glyph->bitmap_left + int(col);
                        // bitmap_top is measured upward from the baseline, so it is subtracted to
                        // go down the page.
                        const int y = origin.y() - face->glyph->bitmap_top + int(row);
                        if ((bits & (0x80 >> (col % 8))) && page.rect().contains(x, y))
                            page.scanLine(y)[x] = 0;
                    }
            }
    }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return page;
}

double GlyphLikeness(const QImage& page, const QImage& reference, const QRect& cell)
{
    const QImage a = Grey(page);
    const QImage b = Grey(reference);
    const QRect boxA = InkBox(a, cell);
    const QRect boxB = InkBox(b, cell);
    if (boxA.isEmpty() || boxB.isEmpty())
        return 0.0;
    // The lower of the two directions is used, so extra ink in either image lowers the score. Each
    // ink box is aligned on its own, so a shift between the two renderings does not count.
    return std::min(Covered(a, boxA, b, boxB), Covered(b, boxB, a, boxA));
}

bool MakeBlackPicture(const QString& path, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture.save(path);
}

bool MakeTextLinesPicture(const QString& path, int width, int height, int lineRows, int periodRows)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Bars are 40 dots wide every 50, lineRows tall, repeating every periodRows. With lineRows 10
    // and period 30, the bars cover rows 20 to 29, 50 to 59, and so on.
    for (int top = periodRows - lineRows; top < height; top += periodRows)
        for (int left = 0; left < width; left += 50)
            painter.fillRect(left, top, 40, lineRows, Qt::black);
    painter.end();
    return picture.save(path);
}

QImage ReadPageImage(const QString& path, int page)
{
    FaxImageFile file;
    if (!file.Open(path))
        return QImage();
    // A failed open gives a null image. The page is converted so callers can read pixels in one
    // format.
    return file.ReadPage(page).image.convertToFormat(QImage::Format_ARGB32);
}

// inNoFont marks the one row expected to be in no installed font. All other rows expect some font
// to have the character.
const TextCharacter kTextCharacters[8] = {
    {"degree Celsius (WenQuanYi maps it to an empty glyph)", "\u2103", false},
    {"square metre", "\u33A1", false},
    {"circled digit one", "\u2460", false},
    {"Extension B ideograph", "\U00020BB7", false},
    {"emoji", "\U0001F600", false},
    {"Chinese", "\u4E2D", false},
    {"Latin", "x", false},
    {"private use of plane 16", "\U0010FFFD", true},
};

namespace
{
// Whether an installed TrueType or OpenType font lists c (fontconfig).
bool AnyFontHas(char32_t c)
{
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, c);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcObjectSet* objects = FcObjectSetBuild(FC_FONTFORMAT, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = false;
    // Only the TrueType and CFF formats count. A match in a font of any other format leaves found
    // false.
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i)
    {
        FcChar8* format = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch)
        {
            const QByteArray name(reinterpret_cast<const char*>(format));
            found = name == "TrueType" || name == "CFF";
        }
    }
    // The font list may be null; each fontconfig object made above is released here.
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(chars);
    return found;
}
} // namespace

void AddTextCharacterRows()
{
    QTest::addColumn<int>("index");
    // Each row carries only its index into kTextCharacters; the test reads the character from the
    // table.
    for (int i = 0; i < int(std::size(kTextCharacters)); ++i)
        QTest::newRow(kTextCharacters[i].row) << i;
}

QString UnfitOnThisMachine(const TextCharacter& row)
{
    // Takes the first code point, or 0 for an empty string.
    const char32_t c = QString::fromUtf8(row.character).toUcs4().value(0);
    const bool fontExists = AnyFontHas(c);
    // An empty result means this machine matches the row's expectation. Otherwise the text says
    // why the row does not fit.
    if (!row.inNoFont && !fontExists)
        return "no installed font has " + CodePointName(c);
    if (row.inNoFont && fontExists)
        return "an installed font has " + CodePointName(c);
    return QString();
}

namespace
{
bool IsInk(QRgb pixel)
{
    return qGray(pixel) < 128;
}
} // namespace

std::vector<QPair<int, int>> InkBands(const QImage& page)
{
    std::vector<QPair<int, int>> bands;
    for (int y = 0; y < page.height(); ++y)
    {
        bool ink = false;
        for (int x = 0; x < page.width() && !ink; ++x)
            ink = IsInk(page.pixel(x, y));
        if (!ink)
            continue;
        // Consecutive inked rows join one band. Rows 5, 6, 7 and 10 give (5, 7) and (10, 10).
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.push_back({y, y});
    }
    return bands;
}

bool InkBetweenOuterPieces(const QImage& page, int first, int last)
{
    // A column counts as inked if any row from first to last has ink in it.
    std::vector<bool> inked(size_t(page.width()), false);
    for (int x = 0; x < page.width(); ++x)
        for (int y = first; y <= last && !inked[size_t(x)]; ++y)
            inked[size_t(x)] = IsInk(page.pixel(x, y));
    int pieces = 0;
    for (size_t x = 0; x < inked.size(); ++x)
        if (inked[x] && (x == 0 || !inked[x - 1]))
            ++pieces;
    // Three or more separate runs of inked columns mean ink lies between the outermost two pieces.
    return pieces >= 3;
}

QString CodePointName(char32_t c)
{
    // At least four upper-case hex digits: 0x78 becomes U+0078 and 0x20BB7 becomes U+20BB7.
    return QStringLiteral("U+") + QString::number(uint(c), 16).rightJustified(4, '0').toUpper();
}

bool MakeText(const QString& path, const QByteArray& text)
{
    return WriteBytes(path, text);
}

QString ExampleXls()
{
    return QStringLiteral(FAX_SOURCE_DIR "/Resources/example.xls");
}

namespace
{
// Has LibreOffice save source (a flat OpenDocument file or a text) in the
// format filter names, as target.
bool SaveWithOffice(const QString& source, const QString& filter, const QString& target)
{
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    // Each call uses a fresh profile in its own temporary folder, prepared before soffice runs.
    const QString profile = work.filePath(QStringLiteral("profile"));
    const std::string office = ProgramRunner::FindProgram("soffice");
    OfficeProfile::Prepare(profile, office);
    ProgramOptions run;
    run.environment = {OfficeProfile::Environment(profile)};
    const ProgramOutcome outcome = ProgramRunner::Run(
        office,
        {"--headless", "--norestore", "--convert-to", filter.toStdString(), "--outdir",
         QFile::encodeName(work.path()).toStdString(), QFile::encodeName(source).toStdString()},
        120000, run);
    // LibreOffice names the output from the source's complete base name plus the part of the
    // filter before ':'. For "a.doc.txt" with "doc:MS Word 97", that is "a.doc.doc".
    const QString saved =
        work.filePath(QFileInfo(source).completeBaseName() + '.' + filter.section(':', 0, 0));
    // Any old target is removed first, because QFile::rename does not replace an existing file.
    QFile::remove(target);
    return outcome.Succeeded() && QFile::rename(saved, target);
}

// Pages of draw:page elements as an OpenDocument drawing or presentation
// (kind "graphics" or "presentation"), saved by LibreOffice in the format
// of the path's suffix.
bool SaveDrawPages(const QString& path, const QByteArray& kind, const QByteArray& pages)
{
    const bool drawing = kind == "graphics";
    // A drawing's body element is office:drawing, while a presentation's is named after its kind.
    const QByteArray body = drawing ? "drawing" : kind;
    const QString flat = path + (drawing ? QStringLiteral(".fodg") : QStringLiteral(".fodp"));
    const bool written =
        WriteBytes(flat, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
                         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
                         "office:version=\"1.2\" "
                         "office:mimetype=\"application/vnd.oasis.opendocument." +
                             kind + "\"><office:body><office:" + body + ">" + pages +
                             "</office:" + body + "></office:body></office:document>\n");
    // The suffix of path serves as the conversion filter, and the flat file is removed whether or
    // not saving worked.
    const bool saved = written && SaveWithOffice(flat, QFileInfo(path).suffix(), path);
    QFile::remove(flat);
    return saved;
}

QByteArray DrawPage(const QByteArray& name, const QByteArray& text)
{
    // One page holding a single 20 by 3 cm text frame at 2 cm from the top left.
    return "<draw:page draw:name=\"" + name +
           "\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" "
           "svg:height=\"3cm\"><draw:text-box><text:p>" +
           text + "</text:p></draw:text-box></draw:frame></draw:page>";
}
} // namespace

bool MakePresentation(const QString& path, int slides)
{
    QByteArray pages;
    for (int slide = 1; slide <= slides; ++slide)
        pages += DrawPage("s" + QByteArray::number(slide),
                          "Slide " + QByteArray::number(slide) + " \xe4\xbc\xa0\xe7\x9c\x9f");
    return SaveDrawPages(path, "presentation", pages);
}

namespace
{
bool SaveLetter(const QString& path, const QString& filter)
{
    // The text sits beside the target as path plus ".txt", which gives the converted file a base
    // name that matches the target's.
    const QString text = path + QStringLiteral(".txt");
    const bool saved = WriteBytes(text, "Fax letter\n\xe4\xbc\xa0\xe7\x9c\x9f\n") &&
                       SaveWithOffice(text, filter, path);
    QFile::remove(text);
    return saved;
}
} // namespace

bool MakeWordDocument(const QString& path)
{
    return SaveLetter(path, QStringLiteral("doc:MS Word 97"));
}

bool MakeWordXmlDocument(const QString& path)
{
    return SaveLetter(path, QStringLiteral("docx"));
}

bool MakeOfficeTemplate(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("ott") || suffix == QLatin1String("dotx"))
        return SaveLetter(path, suffix);
    if (suffix == QLatin1String("otp") || suffix == QLatin1String("potx"))
        return MakePresentation(path, 1);
    if (suffix == QLatin1String("ots") || suffix == QLatin1String("xltx"))
    {
        const QString table = path + QStringLiteral(".csv");
        const bool saved = WriteBytes(table, "Name,Fax\nZhang,010-62345678\n") &&
                           SaveWithOffice(table, suffix, path);
        QFile::remove(table);
        return saved;
    }
    if (suffix != QLatin1String("otg"))
        return false;
    return SaveDrawPages(path, "graphics", DrawPage("p1", "Drawing"));
}

QString OfficeBridgeScript()
{
    return QStringLiteral(FAX_SOURCE_DIR "/platform/convert/OfficeBridge.py");
}

bool MakeScript(const QString& path, const QByteArray& body)
{
    if (!WriteBytes(path, "#!/bin/sh\n" + body))
        return false;
    // Read, write and execute for the owner only.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<PageInfo> ReadPages(const QString& path)
{
    std::vector<PageInfo> pages;
    TIFF* tif = FaxTiff::OpenQuiet(QFile::encodeName(path).toStdString(), "r");
    // An unreadable file gives an empty list, which IsFaxDocument reports as "no pages".
    if (!tif)
        return pages;
    // One PageInfo is added for each directory, including a page whose data fails to decode.
    do
    {
        PageInfo info;
        uint32_t width = 0, rows = 0;
        uint16_t bits = 0, compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
        // The defaulted reads give libtiff's default values when these tags are absent.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &info.xDpi);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &info.yDpi);
        info.width = int(width);
        info.rows = int(rows);
        info.bitsPerSample = bits;
        info.compression = compression;
        info.strips = int(TIFFNumberOfStrips(tif));
        // The buffer is one byte longer than a scanline.
        std::vector<unsigned char> line(size_t(TIFFScanlineSize(tif)) + 1);
        info.decodes = true;
        // decodes stays true only if every row reads back, and reading stops at the first failure.
        for (uint32_t row = 0; row < rows && info.decodes; ++row)
            info.decodes = TIFFReadScanline(tif, line.data(), row, 0) == 1;
        pages.push_back(info);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

bool IsFaxDocument(const std::vector<PageInfo>& pages, QString* why)
{
    if (pages.empty())
    {
        *why = QStringLiteral("no pages");
        return false;
    }
    for (size_t i = 0; i < pages.size(); ++i)
    {
        const PageInfo& p = pages[i];
        QString fault;
        // Each page gets only its first fault, in this order. A second page with two strips
        // reports "page 2: 2 strips".
        if (p.width != 1728)
            fault = QStringLiteral("width %1").arg(p.width);
        else if (p.bitsPerSample != 1)
            fault = QStringLiteral("%1 bits per sample").arg(p.bitsPerSample);
        else if (p.compression != COMPRESSION_CCITTFAX3)
            fault = QStringLiteral("compression %1").arg(p.compression);
        else if (qRound(p.xDpi) != 204 || qRound(p.yDpi) != 196)
            fault = QStringLiteral("resolution %1x%2").arg(p.xDpi).arg(p.yDpi);
        else if (p.strips != 1)
            fault = QStringLiteral("%1 strips").arg(p.strips);
        else if (!p.decodes)
            fault = QStringLiteral("G3 data does not decode");
        if (!fault.isEmpty())
        {
            *why = QStringLiteral("page %1: %2").arg(i + 1).arg(fault);
            return false;
        }
    }
    return true;
}

QByteArray RawStrips(const QString& path)
{
    QByteArray all;
    TIFF* tif = FaxTiff::OpenQuiet(QFile::encodeName(path).toStdString(), "r");
    if (!tif)
        return all;
    do
    {
        // Strips of all pages are joined undecoded, so two files can be compared byte for byte on
        // their encoded data.
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip)
        {
            const tmsize_t size = TIFFRawStripSize(tif, strip);
            QByteArray bytes(int(size), '\0');
            TIFFReadRawStrip(tif, strip, bytes.data(), size);
            all += bytes;
        }
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return all;
}

QStringList Leftovers(const QString& folder, const QStringList& expected)
{
    // Only files are listed, hidden ones included. Every copy of an expected name is removed, and
    // what remains is unexpected.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}
} // namespace ConversionFixtures
