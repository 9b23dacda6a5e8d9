#pragma once

#include <QByteArray>
#include <QString>

class FontFallback;

// Plain text as a flat OpenDocument text (.fodt) for LibreOffice to print:
// A4 with 2 cm margins, 10 pt, every line a paragraph, a form feed the start
// of a new page, spaces and tabs kept,
// and each run of characters in the font that draws it (FontFallback), the
// text's own font everywhere else. LibreOffice's own text import would take
// a font that maps a character to an empty glyph as having it, and print a
// blank. Characters no installed font has print as "□".
class FlatTextDocument
{
public:
    // missing: set to the characters no installed font has, each once, in
    // the order they first appear; empty when every character is drawn.
    static QByteArray FromText(const QString& text, FontFallback& fonts, QString* missing);
};
