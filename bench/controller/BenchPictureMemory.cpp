// Peak memory of converting huge pictures into fax pages, each conversion in
// a process of its own (this program run again with --convert), beside the
// same program decoding the picture whole at full size (--decode), the way
// it was converted before:
// - a grey A4 scan at 1200 dpi (9921 x 14031), as JPEG, and as a TIFF in
//   LZW strips of 64 rows, as scanners write it;
// - a colour A4 scan at 600 dpi as a TIFF in JPEG tiles;
// - a one-bit A4 scan at 1200 dpi as a TIFF in G4;
// - a grey PNG of 20000 x 30000 (PICTURE_PNG_WIDTH x PICTURE_PNG_HEIGHT),
//   written row by row here; decoded whole it would take 2.4 GB as RGB.
// Each run is repeated 5 times: the median peak, the lowest and highest
// beside it. The last lines are "MB name value" (peak resident memory),
// "RATIO name value" and "FIGURE ..." rows for scripts. Target: at most
// 300 MB for each conversion.
#include "CRenderlo.h"
#include "GbkCodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
int SizeFromEnv(const char* name, int fallback)
{
    const int size = qEnvironmentVariableIntValue(name);
    return size > 0 ? size : fallback;
}

void PutBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

void WriteChunk(FILE* file, const char* type, const std::string& data)
{
    std::string chunk;
    PutBigEndian(chunk, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    PutBigEndian(
        chunk, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    std::fwrite(chunk.data(), 1, chunk.size(), file);
}

// A grey PNG of text-like bars on white, written a row at a time.
bool WriteHugePng(const QString& path, int width, int height)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
    std::string header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    header += std::string("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace
    WriteChunk(file, "IHDR", header);
    z_stream zs{};
    deflateInit(&zs, 6);
    std::vector<unsigned char> row(size_t(width) + 1);
    std::vector<unsigned char> out(1 << 20);
    for (int y = 0; y <= height; ++y)
    {
        const bool last = y == height;
        if (!last)
        {
            row[0] = 0; // no filter
            const bool bar = (y % 120) < 30;
            for (int x = 0; x < width; ++x)
                row[size_t(x) + 1] = bar && (x / 40) % 3 != 0 ? 20 : 250;
            zs.next_in = row.data();
            zs.avail_in = uInt(row.size());
        }
        do
        {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t produced = out.size() - zs.avail_out;
            if (produced > 0)
                WriteChunk(file, "IDAT",
                           std::string(reinterpret_cast<const char*>(out.data()), produced));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    WriteChunk(file, "IEND", std::string());
    return std::fclose(file) == 0;
}

// A grey scan of an A4 page at 1200 dpi: lines of text-like bars.
bool WriteScan(const QString& path)
{
    QImage scan(9921, 14031, QImage::Format_Grayscale8);
    scan.fill(245);
    QPainter painter(&scan);
    for (int y = 600; y < scan.height() - 600; y += 160)
        painter.fillRect(600, y, scan.width() - 1200, 50, QColor(30, 30, 30));
    painter.end();
    scan.setDotsPerMeterX(47244); // 1200 dpi
    scan.setDotsPerMeterY(47244);
    return scan.save(path, "JPEG", 85);
}

// A TIFF scan of an A4 page: lines of text-like bars.
struct TiffScan
{
    int dpi = 1200;
    bool colour = false;  // RGB, else grey
    bool bilevel = false; // one bit, in strips, ink 1
    uint16_t compression = COMPRESSION_LZW;
    uint32_t tile = 0; // square tiles of this side, else strips of 64 rows
};

void SetScanTags(TIFF* tif, const TiffScan& scan, uint32_t width, uint32_t height)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(scan.bilevel ? 1 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(scan.colour ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, scan.compression);
    const bool ycbcr = scan.colour && scan.compression == COMPRESSION_JPEG;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 ycbcr          ? PHOTOMETRIC_YCBCR
                 : scan.colour  ? PHOTOMETRIC_RGB
                 : scan.bilevel ? PHOTOMETRIC_MINISWHITE
                                : PHOTOMETRIC_MINISBLACK);
    if (ycbcr)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (scan.tile > 0)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, scan.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, scan.tile);
    }
    else
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(scan.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(scan.dpi));
}

// Written a row of strips or tiles at a time.
bool WriteScanTiff(const QString& path, const TiffScan& scan)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const uint32_t width = uint32_t(std::lround(8.27 * scan.dpi));
    const uint32_t height = uint32_t(std::lround(11.69 * scan.dpi));
    SetScanTags(tif, scan, width, height);
    const uint32_t margin = uint32_t(scan.dpi / 2);
    const size_t samples = scan.colour ? 3 : 1;
    const uint32_t bandRows = scan.tile > 0 ? scan.tile : 1;
    std::vector<uint8_t> band(size_t(width) * bandRows * samples);
    std::vector<uint8_t> tile(scan.tile > 0 ? size_t(TIFFTileSize(tif)) : 0);
    bool ok = true;
    for (uint32_t top = 0; top < height && ok; top += bandRows)
    {
        for (uint32_t y = 0; y < bandRows; ++y)
        {
            const uint32_t row = top + y;
            const bool text = row >= margin && row + margin < height &&
                              (row - margin) * 1200 / uint32_t(scan.dpi) % 160 < 50;
            for (uint32_t x = 0; x < width; ++x)
            {
                const bool ink = text && x >= margin && x + margin < width;
                for (size_t s = 0; s < samples; ++s)
                    band[(size_t(y) * width + x) * samples + s] =
                        ink ? uint8_t(30 + 60 * s) : uint8_t(245);
            }
        }
        if (scan.bilevel)
        {
            // Dark samples are ink, packed eight to a byte.
            std::vector<uint8_t> bits((width + 7) / 8, 0);
            for (uint32_t x = 0; x < width; ++x)
                if (band[x] < 128)
                    bits[x / 8] |= uint8_t(0x80 >> (x % 8));
            ok = TIFFWriteScanline(tif, bits.data(), top, 0) == 1;
            continue;
        }
        if (scan.tile == 0)
        {
            ok = TIFFWriteScanline(tif, band.data(), top, 0) == 1;
            continue;
        }
        for (uint32_t left = 0; left < width && ok; left += scan.tile)
        {
            const size_t columns = std::min(scan.tile, width - left) * samples;
            std::fill(tile.begin(), tile.end(), 245);
            for (uint32_t y = 0; y < scan.tile; ++y)
                std::copy_n(&band[(size_t(y) * width + left) * samples], columns,
                            &tile[size_t(y) * scan.tile * samples]);
            ok = TIFFWriteTile(tif, tile.data(), left, top, 0, 0) > 0;
        }
    }
    TIFFClose(tif);
    return ok;
}

// Runs this program with the arguments and returns its peak memory in MiB;
// negative when it failed.
double PeakOfRun(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::vector<char*> argv;
        static std::string self = QCoreApplication::applicationFilePath().toStdString();
        argv.push_back(self.data());
        std::vector<std::string> copy = args;
        for (std::string& arg : copy)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

struct Peak
{
    double median = -1;
    double min = -1;
    double max = -1;
    std::string Text() const
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f MB peak (%.0f-%.0f)", median, min, max);
        return text;
    }
};

// PeakOfRun five times; negative when any run failed.
Peak MedianPeakOfRuns(const std::vector<std::string>& args)
{
    std::vector<double> peaks;
    for (int i = 0; i < 5; ++i)
        peaks.push_back(PeakOfRun(args));
    std::sort(peaks.begin(), peaks.end());
    if (peaks.front() < 0)
        return Peak();
    return {peaks[peaks.size() / 2], peaks.front(), peaks.back()};
}

int Convert(const char* source, const char* target)
{
    CRenderlo renderlo;
    renderlo.InitAgent("eFax");
    return renderlo.ConvertDoc(GbkCodec::PathToGbk(QString::fromLocal8Bit(source)).c_str(),
                               GbkCodec::PathToGbk(QString::fromLocal8Bit(target)).c_str());
}

// A TIFF page decoded whole by libtiff, four bytes a pixel, as the
// converter decoded pictures before.
int DecodeWholeTiff(const char* source)
{
    TIFF* tif = TIFFOpen(source, "r");
    uint32_t width = 0, height = 0;
    if (!tif || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return 1;
    QImage rgba(int(width), int(height), QImage::Format_RGBA8888_Premultiplied);
    const bool read =
        !rgba.isNull() &&
        TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(rgba.bits()),
                                  ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    return read && !rgba.convertToFormat(QImage::Format_Grayscale8).isNull() ? 0 : 1;
}

int DecodeWhole(const char* source)
{
    if (QString::fromLocal8Bit(source).endsWith(QLatin1String(".tif")))
        return DecodeWholeTiff(source);
    QImageReader reader(QString::fromLocal8Bit(source));
    const QImage image = reader.read();
    if (image.isNull())
        return 1;
    // The converter laid the picture out on white in 32 bits a pixel.
    return image.convertToFormat(QImage::Format_RGB32).isNull() ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--convert")
        return Convert(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--decode")
        return DecodeWhole(argv[2]);

    QTemporaryDir dir;
    const QString scan = dir.filePath("scan.jpg");
    const QString scanTiff = dir.filePath("scan.tif");
    const QString colourTiff = dir.filePath("colour.tif");
    const QString bilevelTiff = dir.filePath("bilevel.tif");
    const QString png = dir.filePath("huge.png");
    const int pngWidth = SizeFromEnv("PICTURE_PNG_WIDTH", 20000);
    const int pngHeight = SizeFromEnv("PICTURE_PNG_HEIGHT", 30000);
    if (!WriteScan(scan) || !WriteScanTiff(scanTiff, TiffScan{}) ||
        !WriteScanTiff(colourTiff, TiffScan{600, true, false, COMPRESSION_JPEG, 256}) ||
        !WriteScanTiff(bilevelTiff, TiffScan{1200, false, true, COMPRESSION_CCITTFAX4, 0}) ||
        !WriteHugePng(png, pngWidth, pngHeight))
    {
        std::fprintf(stderr, "could not write the pictures\n");
        return 1;
    }
    const std::string out = QFile::encodeName(dir.filePath("out.tif")).toStdString();
    const std::string scanPath = QFile::encodeName(scan).toStdString();
    const std::string tiffPath = QFile::encodeName(scanTiff).toStdString();
    const std::string colourPath = QFile::encodeName(colourTiff).toStdString();
    const std::string bilevelPath = QFile::encodeName(bilevelTiff).toStdString();
    const std::string pngPath = QFile::encodeName(png).toStdString();
    const Peak scan1 = MedianPeakOfRuns({"--convert", scanPath, out});
    const Peak scan2 = MedianPeakOfRuns({"--decode", scanPath});
    const Peak tiff1 = MedianPeakOfRuns({"--convert", tiffPath, out});
    const Peak tiff2 = MedianPeakOfRuns({"--decode", tiffPath});
    const Peak colour1 = MedianPeakOfRuns({"--convert", colourPath, out});
    const Peak colour2 = MedianPeakOfRuns({"--decode", colourPath});
    const Peak bilevel = MedianPeakOfRuns({"--convert", bilevelPath, out});
    const Peak pngRun = MedianPeakOfRuns({"--convert", pngPath, out});
    const double scanPeak = scan1.median, scanWhole = scan2.median, tiffPeak = tiff1.median,
                 tiffWhole = tiff2.median, colourPeak = colour1.median,
                 colourWhole = colour2.median, bilevelPeak = bilevel.median,
                 pngPeak = pngRun.median;
    const auto row = [](const char* what, const Peak& ours, const Peak& whole)
    {
        if (whole.median > 0)
            std::printf("FIGURE %s | %s | decoded whole, %s | %.2fx\n", what, ours.Text().c_str(),
                        whole.Text().c_str(), ours.median / whole.median);
        else
            std::printf("FIGURE %s | %s |  | \n", what, ours.Text().c_str());
    };
    std::printf("1200 dpi grey A4 scan converted: peak %.0f MB (decoded whole: %.0f MB)\n",
                scanPeak, scanWhole);
    std::printf("1200 dpi grey A4 scan as TIFF converted: peak %.0f MB (decoded whole: %.0f MB; "
                "negative: failed)\n",
                tiffPeak, tiffWhole);
    std::printf("600 dpi colour A4 scan as TIFF in JPEG tiles converted: peak %.0f MB (decoded "
                "whole: %.0f MB)\n",
                colourPeak, colourWhole);
    std::printf("1200 dpi one-bit A4 scan as TIFF in G4 converted: peak %.0f MB\n", bilevelPeak);
    std::printf("%d x %d PNG converted: peak %.0f MB (target at most 300 MB)\n", pngWidth,
                pngHeight, pngPeak);
    std::printf("MB scan_conversion_peak %.1f\n", scanPeak);
    std::printf("MB scan_decoded_whole_peak %.1f\n", scanWhole);
    std::printf("MB scan_tiff_conversion_peak %.1f\n", tiffPeak);
    std::printf("MB scan_tiff_decoded_whole_peak %.1f\n", tiffWhole);
    std::printf("MB colour_tiff_conversion_peak %.1f\n", colourPeak);
    std::printf("MB colour_tiff_decoded_whole_peak %.1f\n", colourWhole);
    std::printf("MB bilevel_tiff_conversion_peak %.1f\n", bilevelPeak);
    std::printf("MB png_conversion_peak %.1f\n", pngPeak);
    if (scanPeak > 0 && scanWhole > 0)
        std::printf("RATIO scan_conversion_vs_whole_decode %.3f\n", scanPeak / scanWhole);
    if (tiffPeak > 0 && tiffWhole > 0)
        std::printf("RATIO scan_tiff_conversion_vs_whole_decode %.3f\n", tiffPeak / tiffWhole);
    if (colourPeak > 0 && colourWhole > 0)
        std::printf("RATIO colour_tiff_conversion_vs_whole_decode %.3f\n",
                    colourPeak / colourWhole);
    row("1200 dpi grey A4 scan (JPEG) converted", scan1, scan2);
    row("1200 dpi grey A4 scan (TIFF, LZW strips) converted", tiff1, tiff2);
    row("600 dpi colour A4 scan (TIFF, JPEG tiles) converted", colour1, colour2);
    row("1200 dpi one-bit A4 scan (TIFF, G4) converted", bilevel, Peak());
    row("20000 x 30000 PNG converted", pngRun, Peak());
    return 0;
}
