#include "ConversionFixtures.h"

#include "FaxTiff.h"
#include "FaxTiffWriter.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <tiffio.h>
#include <vector>

namespace ConversionFixtures
{
namespace
{
QByteArray PostScriptPages(int pages)
{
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
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool PdfWrite(const QString& path, int pages, const std::vector<std::string>& extra)
{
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

bool MakePdf(const QString& path, int pages)
{
    return PdfWrite(path, pages, {});
}

bool MakeEncryptedPdf(const QString& path)
{
    return PdfWrite(
        path, 1,
        {"-sOwnerPassword=owner", "-sUserPassword=secret", "-dEncryptionR=3", "-dKeyLength=128"});
}

bool MakeCorruptPdf(const QString& path)
{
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
    for (int row = 0; row < height && ok; ++row)
    {
        for (int col = 0; col < width; ++col)
        {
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
        QImage drawn(FaxTiff::kPageWidth, firstRows + i, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        painter.fillRect(100 + i * 20, 10, 400, (firstRows + i) / 2, Qt::black);
        painter.end();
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
    return ProgramRunner::Run(
               "/usr/bin/tiffcp",
               {"-B", QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString()},
               60000)
        .Succeeded();
}

bool MakeLoopedCopy(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    auto u16 = [&](int at) { return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (!bytes.startsWith("II*"))
        return false;
    const quint32 first = u32(4);
    quint32 offset = first;
    for (int guard = 0; guard < 1000; ++guard)
    {
        const int nextAt = int(offset) + 2 + u16(int(offset)) * 12;
        if (nextAt + 4 > bytes.size())
            return false;
        offset = u32(nextAt);
        if (offset == 0)
        {
            for (int i = 0; i < 4; ++i)
                bytes[nextAt + i] = char((first >> (8 * i)) & 0xff);
            return WriteBytes(to, bytes);
        }
    }
    return false;
}

bool MakeText(const QString& path, const QByteArray& text)
{
    return WriteBytes(path, text);
}

QString ExampleXls()
{
    return QStringLiteral(FAX_SOURCE_DIR "/Resources/example.xls");
}

bool MakeScript(const QString& path, const QByteArray& body)
{
    if (!WriteBytes(path, "#!/bin/sh\n" + body))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<PageInfo> ReadPages(const QString& path)
{
    std::vector<PageInfo> pages;
    TIFF* tif = FaxTiff::OpenQuiet(QFile::encodeName(path).toStdString(), "r");
    if (!tif)
        return pages;
    do
    {
        PageInfo info;
        uint32_t width = 0, rows = 0;
        uint16_t bits = 0, compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &info.xDpi);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &info.yDpi);
        info.width = int(width);
        info.rows = int(rows);
        info.bitsPerSample = bits;
        info.compression = compression;
        info.strips = int(TIFFNumberOfStrips(tif));
        std::vector<unsigned char> line(size_t(TIFFScanlineSize(tif)) + 1);
        info.decodes = true;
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
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}
} // namespace ConversionFixtures
