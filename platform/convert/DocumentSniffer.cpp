/*
 * Identifies a file's content from a sample of its bytes rather than its name. Sniff reads up to
 * 64 KiB from the start and, for longer files, up to 64 KiB from the end. ContentOf then tries
 * signatures in a fixed order: binary formats by their leading bytes first, with OLE and ZIP
 * containers refined by names found anywhere in the sample, then RTF, HTML and finally plain text.
 * Describe, UsualSuffix and IsUnhandledPicture only map the resulting Content.
 */
#include "DocumentSniffer.h"

#include "TextEncodingPolicy.h"

#include <QFile>
#include <QList>

#include <utility>

namespace
{
// Enough of the head for every signature, and of the tail for the index of
// a ZIP archive and the trailer of a PDF.
constexpr qint64 kHeadBytes = 64 * 1024;
constexpr qint64 kTailBytes = 64 * 1024;

// Searches cover both pieces, so a marker in a ZIP central directory or a PDF trailer is found
// even in a large file.
struct Sample
{
    QByteArray head;
    QByteArray tail; // the file's last bytes; empty when the head holds all of it
    bool Contains(const QByteArray& bytes) const
    {
        return head.contains(bytes) || tail.contains(bytes);
    }
};

// Returns false when the file cannot be opened or yields no bytes.
bool ReadSample(const QString& path, Sample* sample)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    sample->head = file.read(kHeadBytes);
    // The tail starts no earlier than the end of the head, so the two never overlap: a 100 KiB
    // file gives a head of 64 KiB and a tail of the remaining 36 KiB, while a 200 KiB file gives a
    // tail from 136 KiB on. A failed seek leaves the tail empty.
    if (file.size() > kHeadBytes && file.seek(std::max(kHeadBytes, file.size() - kTailBytes)))
        sample->tail = file.read(kTailBytes);
    return !sample->head.isEmpty();
}

// A name as an OLE compound file's directory stores it.
QByteArray Utf16Name(const char* name)
{
    // Each ASCII byte is followed by a zero byte, so "Book" becomes B\0o\0o\0k\0.
    QByteArray bytes;
    for (const char* c = name; *c; ++c)
        bytes.append(*c).append('\0');
    return bytes;
}

DocumentSniffer::Content OleContent(const Sample& sample)
{
    using C = DocumentSniffer::Content;
    // Office 2007+ documents saved with a password are OLE compound files holding these streams,
    // so they are told apart before the Word and Excel stream names are looked for.
    if (sample.Contains(Utf16Name("EncryptionInfo")) ||
        sample.Contains(Utf16Name("EncryptedPackage")))
        return C::OfficeEncrypted;
    if (sample.Contains(Utf16Name("WordDocument")))
        return C::Doc;
    if (sample.Contains(Utf16Name("Workbook")) || sample.Contains(Utf16Name("Book")))
        return C::Xls;
    return C::OfficeLegacy;
}

DocumentSniffer::Content ZipContent(const Sample& sample)
{
    using C = DocumentSniffer::Content;
    // The first of these names the archive holds tells: an OpenDocument's
    // mimetype (a template's is the same with "-template" after it), then
    // the parts of an Office 2007+ document.
    static const std::pair<const char*, C> kNames[] = {
        {"application/vnd.oasis.opendocument.text", C::Odt},
        {"application/vnd.oasis.opendocument.spreadsheet", C::Ods},
        {"application/vnd.oasis.opendocument.presentation", C::Odp},
        {"application/vnd.oasis.opendocument.graphics", C::Odg},
        {"application/vnd.oasis.opendocument", C::OpenDocument},
        {"word/document.xml", C::Docx},
        {"xl/workbook.xml", C::Xlsx},
        {"[Content_Types].xml", C::OfficeOpenXml},
    };
    // Order matters: the generic OpenDocument prefix also matches every specific mimetype, and
    // "[Content_Types].xml" sits in every Office 2007+ package, so each comes after the more
    // specific names.
    for (const auto& [name, content] : kNames)
        if (sample.Contains(name))
            return content;
    return C::Zip;
}

bool IsBmp(const QByteArray& head)
{
    if (head.size() < 18 || !head.startsWith("BM"))
        return false;
    // The size of the header that follows tells a bitmap from text.
    const int infoSize = uchar(head[14]) | uchar(head[15]) << 8;
    return head[16] == 0 && head[17] == 0 &&
           (infoSize == 12 || infoSize == 40 || infoSize == 52 || infoSize == 56 ||
            infoSize == 64 || infoSize == 108 || infoSize == 124);
}

bool IsHtml(const QByteArray& head)
{
    // Leading whitespace is dropped and case folded, so "  <HTML>" matches; XHTML opening with an
    // XML declaration and a bare "<table" count too.
    const QByteArray start = head.left(1024).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html") ||
           (start.startsWith("<?xml") && start.contains("<html")) || start.startsWith("<table");
}

// Text in an encoding TextEncodingPolicy reads, without the control bytes
// of binary files; UTF-16 and UTF-32 text, whose characters have zero
// bytes, looked at as its characters. The sample may end inside a character.
bool IsText(const QByteArray& head)
{
    QByteArray wide;
    // When WideToUtf8 takes the sample as wide text, its UTF-8 conversion is checked instead,
    // since the raw zero bytes would fail the control test.
    const bool isWide = TextEncodingPolicy::WideToUtf8(head, &wide);
    for (const char c : isWide ? wide : head)
    {
        const uchar u = uchar(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1a)
            return false;
    }
    if (isWide)
        return true;
    TextEncodingPolicy::Hint hint;
    // cutAtEnd allows an incomplete last character; the sample counts as text only when Decode's
    // result reports whole.
    hint.cutAtEnd = true;
    return TextEncodingPolicy::Decode(head, hint).whole;
}

// An ISO media file (HEIF, AVIF) by its major and compatible brands.
DocumentSniffer::Content IsoMediaContent(const QByteArray& head)
{
    using C = DocumentSniffer::Content;
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return C::Unknown;
    // The box size comes from bytes 2 and 3, capped at the sample length. The major brand sits at
    // offset 8 and compatible brands follow from offset 16 in steps of 4: a 24-byte box yields the
    // major brand plus those at 16 and 20.
    const int boxSize = std::min<int>(head.size(), (uchar(head[2]) << 8) | uchar(head[3]));
    QList<QByteArray> brands = {head.mid(8, 4)};
    for (int at = 16; at + 4 <= boxSize; at += 4)
        brands << head.mid(at, 4);
    // AVIF is tested first, since AVIF files may also list generic brands such as mif1 that appear
    // in the HEIC list.
    if (brands.contains("avif") || brands.contains("avis"))
        return C::Avif;
    for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
        if (brands.contains(brand))
            return C::Heic;
    return C::Unknown;
}

DocumentSniffer::Content ContentOf(const Sample& sample)
{
    using C = DocumentSniffer::Content;
    const QByteArray& head = sample.head;
    // The PDF marker may lie anywhere in the first 1024 bytes, so bytes before it are tolerated;
    // /Encrypt is looked for in head and tail because the trailer may hold it.
    if (head.left(1024).contains("%PDF-"))
        return sample.Contains("/Encrypt") ? C::EncryptedPdf : C::Pdf;
    if (head.startsWith("%!") || head.startsWith("\xC5\xD0\xD3\xC6"))
        return C::PostScript;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return C::Png;
    if (head.startsWith("\xFF\xD8\xFF"))
        return C::Jpeg;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return C::Gif;
    if (IsBmp(head))
        return C::Bmp;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return C::Tiff;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return OleContent(sample);
    if (head.startsWith("PK\x03\x04"))
        return ZipContent(sample);
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return C::WebP;
    const C isoMedia = IsoMediaContent(head);
    if (isoMedia != C::Unknown)
        return isoMedia;
    // RTF and HTML are tested only after every binary signature, and before the general text test
    // that would also accept them.
    if (head.startsWith("{\\rtf"))
        return C::Rtf;
    if (IsHtml(head))
        return C::Html;
    if (IsText(head))
        return C::Text;
    return C::Unknown;
}
} // namespace

DocumentSniffer::Content DocumentSniffer::Sniff(const QString& path)
{
    Sample sample;
    if (!ReadSample(path, &sample))
        return Content::Unknown;
    return ContentOf(sample);
}

QString DocumentSniffer::Describe(Content content)
{
    switch (content)
    {
    case Content::Pdf:
        return QStringLiteral("PDF文档");
    case Content::EncryptedPdf:
        return QStringLiteral("有密码保护的PDF文档");
    case Content::PostScript:
        return QStringLiteral("PostScript文档");
    case Content::Png:
        return QStringLiteral("PNG图片");
    case Content::Jpeg:
        return QStringLiteral("JPEG图片");
    case Content::Gif:
        return QStringLiteral("GIF图片");
    case Content::Bmp:
        return QStringLiteral("BMP图片");
    case Content::Tiff:
        return QStringLiteral("TIFF图片");
    case Content::Doc:
        return QStringLiteral("Word 97-2003文档");
    case Content::Xls:
        return QStringLiteral("Excel 97-2003表格");
    case Content::OfficeLegacy:
        return QStringLiteral("Office 97-2003文件");
    case Content::OfficeEncrypted:
        return QStringLiteral("有密码保护的Office文档");
    case Content::Docx:
        return QStringLiteral("Word文档");
    case Content::Xlsx:
        return QStringLiteral("Excel表格");
    case Content::OfficeOpenXml:
        return QStringLiteral("Office文档");
    case Content::Odt:
        return QStringLiteral("OpenDocument文本");
    case Content::Ods:
        return QStringLiteral("OpenDocument表格");
    case Content::Odp:
        return QStringLiteral("OpenDocument演示文稿");
    case Content::Odg:
        return QStringLiteral("OpenDocument绘图");
    case Content::OpenDocument:
        return QStringLiteral("OpenDocument文档");
    case Content::Zip:
        return QStringLiteral("ZIP压缩包");
    case Content::Rtf:
        return QStringLiteral("RTF文档");
    case Content::Html:
        return QStringLiteral("网页(HTML)");
    case Content::Text:
        return QStringLiteral("纯文本");
    case Content::Heic:
        return QStringLiteral("HEIC图片");
    case Content::Avif:
        return QStringLiteral("AVIF图片");
    case Content::WebP:
        return QStringLiteral("WebP图片");
    case Content::Unknown:
        break;
    }
    return QStringLiteral("未知格式的数据");
}

bool DocumentSniffer::IsUnhandledPicture(Content content)
{
    return content == Content::Heic || content == Content::Avif || content == Content::WebP;
}

QString DocumentSniffer::UsualSuffix(Content content)
{
    switch (content)
    {
    case Content::Pdf:
    case Content::EncryptedPdf:
        return QStringLiteral(".pdf");
    case Content::PostScript:
        return QStringLiteral(".ps");
    case Content::Png:
        return QStringLiteral(".png");
    case Content::Jpeg:
        return QStringLiteral(".jpg");
    case Content::Gif:
        return QStringLiteral(".gif");
    case Content::Bmp:
        return QStringLiteral(".bmp");
    case Content::Tiff:
        return QStringLiteral(".tif");
    case Content::Doc:
        return QStringLiteral(".doc");
    case Content::Xls:
        return QStringLiteral(".xls");
    case Content::Docx:
        return QStringLiteral(".docx");
    case Content::Xlsx:
        return QStringLiteral(".xlsx");
    case Content::Odt:
        return QStringLiteral(".odt");
    case Content::Ods:
        return QStringLiteral(".ods");
    case Content::Odp:
        return QStringLiteral(".odp");
    case Content::Odg:
        return QStringLiteral(".odg");
    case Content::Rtf:
        return QStringLiteral(".rtf");
    case Content::Text:
        return QStringLiteral(".txt");
    // Containers such as Zip, OfficeLegacy, OfficeOpenXml and OpenDocument, plus Html,
    // OfficeEncrypted, the unhandled pictures and Unknown, get an empty suffix; an encrypted PDF
    // still goes by .pdf.
    default:
        break;
    }
    return QString();
}
