/*
 * Checks that DocumentSniffer::Sniff names a file's content from its bytes alone. Each data row
 * builds a byte string, and sniffs writes it to a file in a fresh temporary directory and compares
 * the Content returned. The helpers assemble OLE and ZIP look-alikes from a signature, padding and
 * member names, so a row can place those names near the head or far past it. unreadableFile covers
 * paths that cannot be read as a file.
 */
#include "DocumentSniffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using Content = DocumentSniffer::Content;
// Lets the enum travel in a QTest data column and come back out through QFETCH.
Q_DECLARE_METATYPE(DocumentSniffer::Content)

namespace
{
// Spells an ASCII name as UTF-16 little-endian, as the OLE directory holds it: "Workbook" becomes
// W,0,o,0,… for 16 bytes.
QByteArray Utf16(const char* name)
{
    QByteArray bytes;
    for (const char* c = name; *c; ++c)
        bytes.append(*c).append('\0');
    return bytes;
}

// An OLE compound file: its signature, sectors of zeros, and the directory
// names where Office keeps them.
QByteArray Ole(std::initializer_list<const char*> streams)
{
    QByteArray bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes += QByteArray(4096, '\0');
    for (const char* stream : streams)
        bytes += Utf16(stream) + QByteArray(64 - 2 * int(strlen(stream)), '\0');
    return bytes;
}

// A ZIP archive with the names of its members, padded by filler bytes.
QByteArray Zip(const QByteArray& names, int filler = 100)
{
    // The filler sits between the header and the names; a filler of 300000, as the xlsx row uses,
    // pushes the names far from the start.
    return QByteArray("PK\x03\x04", 4) + QByteArray(filler, 'z') + names;
}
} // namespace

// What a file holds, told from its bytes, for the files other programs
// write: where a name hides (at the head, past it, in the ZIP index at the
// end), and what looks like a signature and is not one.
class TestDocumentSniffer : public QObject
{
    Q_OBJECT
private slots:
    void sniffs_data();
    void sniffs();
    void unreadableFile();
};

void TestDocumentSniffer::sniffs_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Content>("content");
    QTest::newRow("PDF after stray bytes") << QByteArray("\r\n%PDF-1.4\n1 0 obj") << Content::Pdf;
    // The encryption entry lies after 200000 blanks, so looking at the head alone would report a
    // plain PDF rather than EncryptedPdf.
    QTest::newRow("PDF with a password, trailer far past the head")
        << QByteArray("%PDF-1.6\n") + QByteArray(200000, ' ') + "trailer << /Encrypt 9 0 R >>"
        << Content::EncryptedPdf;
    QTest::newRow("PostScript") << QByteArray("%!PS-Adobe-3.0\n") << Content::PostScript;
    // The OLE rows differ only in their stream names, so those names alone choose Doc, Xls,
    // OfficeEncrypted or OfficeLegacy.
    QTest::newRow("Word 97-2003") << Ole({"Root Entry", "WordDocument", "1Table"}) << Content::Doc;
    QTest::newRow("Excel 97-2003") << Ole({"Root Entry", "Workbook"}) << Content::Xls;
    QTest::newRow("Office 2007+ with a password")
        << Ole({"Root Entry", "EncryptionInfo", "EncryptedPackage"}) << Content::OfficeEncrypted;
    QTest::newRow("PowerPoint 97-2003")
        << Ole({"Root Entry", "PowerPoint Document"}) << Content::OfficeLegacy;
    QTest::newRow("docx") << Zip("[Content_Types].xml _rels/.rels word/document.xml")
                          << Content::Docx;
    QTest::newRow("xlsx, names only in the index at the end")
        << Zip("[Content_Types].xml xl/workbook.xml", 300000) << Content::Xlsx;
    // These rows hold the mimetype member followed by its value; a template maps to the same
    // Content as its base type, and a type with no Content of its own, such as formula, falls back
    // to OpenDocument.
    QTest::newRow("odt") << Zip("mimetypeapplication/vnd.oasis.opendocument.text") << Content::Odt;
    QTest::newRow("text template")
        << Zip("mimetypeapplication/vnd.oasis.opendocument.text-template") << Content::Odt;
    QTest::newRow("spreadsheet template")
        << Zip("mimetypeapplication/vnd.oasis.opendocument.spreadsheet-template") << Content::Ods;
    QTest::newRow("presentation") << Zip("mimetypeapplication/vnd.oasis.opendocument.presentation")
                                  << Content::Odp;
    QTest::newRow("drawing template")
        << Zip("mimetypeapplication/vnd.oasis.opendocument.graphics-template") << Content::Odg;
    QTest::newRow("formula") << Zip("mimetypeapplication/vnd.oasis.opendocument.formula")
                             << Content::OpenDocument;
    QTest::newRow("other ZIP archive") << Zip("readme.txt") << Content::Zip;
    QTest::newRow("RTF") << QByteArray("{\\rtf1\\ansi\\ansicpg936 ") << Content::Rtf;
    // Blanks come before the tag, and the Excel namespace inside it must not make the file a
    // spreadsheet.
    QTest::newRow("web page saved as a spreadsheet")
        << QByteArray("  <html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">")
        << Content::Html;
    QTest::newRow("GBK text") << QTextCodec::codecForName("GBK")->fromUnicode(
                                     QStringLiteral("传真号码 010-62345678\r\n"))
                              << Content::Text;
    // Its first two bytes spell BM, yet the rest is plain text, and it must be reported as text.
    QTest::newRow("text starting with BM") << QByteArray("BMW dealers\n") << Content::Text;
    // "Unicode text" as Excel and Notepad save it, and without its mark.
    const QString table = QStringLiteral("姓名\t传真\r\n张三\t010-62345678\r\n");
    QTest::newRow("UTF-16 text") << QByteArray::fromHex("fffe") +
                                        QTextCodec::codecForName("UTF-16LE")->fromUnicode(table)
                                 << Content::Text;
    // Cutting the first two bytes off the big-endian encoding leaves text with no mark, which must
    // still be found as text.
    QTest::newRow("UTF-16 text without a mark")
        << QTextCodec::codecForName("UTF-16BE")->fromUnicode(table).mid(2) << Content::Text;
    // Alternating zeros alone do not make UTF-16 text when the other bytes are control codes.
    QTest::newRow("zero bytes between control bytes")
        << QByteArray("\x01\x00\x02\x00\x03\x00\x04\x00", 8) << Content::Unknown;
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\x03\x04 data", 10) << Content::Unknown;
}

void TestDocumentSniffer::sniffs()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Content, content);
    QTemporaryDir dir;
    QFile file(dir.filePath("document"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QCOMPARE(DocumentSniffer::Sniff(file.fileName()), content);
}

void TestDocumentSniffer::unreadableFile()
{
    QTemporaryDir dir;
    // A path that does not exist and a directory both yield Unknown.
    QCOMPARE(DocumentSniffer::Sniff(dir.filePath("gone.pdf")), Content::Unknown);
    QCOMPARE(DocumentSniffer::Sniff(dir.path()), Content::Unknown);
}

QTEST_GUILESS_MAIN(TestDocumentSniffer)
#include "TestDocumentSniffer.moc"
