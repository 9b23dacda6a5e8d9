#pragma once

#include <QString>

// Tells what a file really holds from its first bytes, whatever its name
// says, so that a failed conversion can name the real cause: a PNG picture
// named ".pdf", a web page saved as ".xls", a PDF with a password.
class DocumentSniffer
{
public:
    enum class Content
    {
        Unknown,
        Pdf,
        EncryptedPdf,
        PostScript,
        Png,
        Jpeg,
        Gif,
        Bmp,
        Tiff,
        Doc,             // Word 97-2003
        Xls,             // Excel 97-2003
        OfficeLegacy,    // another OLE compound file (PowerPoint 97-2003, ...)
        OfficeEncrypted, // an Office 2007+ document saved with a password
        Docx,
        Xlsx,
        OfficeOpenXml, // another Office 2007+ document (pptx, ...)
        Odt,           // OpenDocument text, or its template (ott)
        Ods,           // OpenDocument spreadsheet, or its template (ots)
        Odp,           // OpenDocument presentation, or its template (otp)
        Odg,           // OpenDocument drawing, or its template (otg)
        OpenDocument,  // another OpenDocument file (a formula, a database, ...)
        Zip,           // any other ZIP archive
        Rtf,
        Html,
        Text,
        Heic, // HEIF pictures as phones take them
        Avif,
        WebP,
    };

    // What the file at path (a file-system path) holds; Unknown when it
    // cannot be read or is none of these.
    static Content Sniff(const QString& path);

    // A short name for the user, in Chinese: "PNG图片", "PDF文档".
    static QString Describe(Content content);

    // Pictures that no tool here decodes: refused by their format's name.
    static bool IsUnhandledPicture(Content content);

    // The file name suffix such content goes by, with its dot (".png"); empty
    // for content that is not converted whatever its name.
    static QString UsualSuffix(Content content);
};
