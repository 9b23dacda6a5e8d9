#pragma once

#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

struct _FcPattern;
struct _FcFontSet;
struct FT_LibraryRec_;
struct FT_FaceRec_;

// Which installed font draws each character of a text, as office suites
// choose per character: the text's own font where it has the character,
// else the closest font (fontconfig's order for the text's font) that has
// it. A font that maps a character to a glyph that draws nothing
// (WenQuanYi Micro Hei's "℃") does not count as having it, although
// fontconfig counts it. Only fonts that office programs and Qt both draw
// (TrueType and OpenType) are chosen. One thread at a time.
class FontFallback
{
public:
    // A run of characters drawn by one font.
    struct Run
    {
        int start = 0;  // in UTF-16 units
        int length = 0; // in UTF-16 units
        QString family; // empty: no installed font has them
    };

    // What a character no installed font has is shown as: "□".
    static constexpr char16_t kBox = 0x25A1;

    // pattern: the text's font as fontconfig names it ("monospace",
    // "WenQuanYi Micro Hei"), with the text's language ("zh-cn").
    FontFallback(const QString& pattern, const QString& language);
    ~FontFallback();
    FontFallback(const FontFallback&) = delete;
    FontFallback& operator=(const FontFallback&) = delete;

    // The family of the text's own font; empty when no font is installed.
    QString Family() const { return m_family; }

    // The text cut into runs of one font each. Combining marks and
    // variation selectors go with their base character; spaces and controls
    // with the run they are in (they draw nothing, any font will do).
    std::vector<Run> Runs(const QString& text);

    // The text with a box in place of each character no installed font has
    // (and of the marks on it); those characters are added to missing, each
    // once, in the order they first appear.
    QString Boxed(const QString& text, QString* missing);

    // Characters for a message: "𠮷 (U+20BB7), ..." .
    static QString CodePoints(const QString& characters);

    // The family that draws c; empty when no installed font has it.
    QString FamilyFor(char32_t c);

private:
    bool Has(size_t font, char32_t c);

    std::vector<_FcPattern*> m_fonts; // fontconfig's order; the first is the text's font
    _FcFontSet* m_sorted = nullptr;
    QString m_family;
    std::unordered_map<char32_t, QString> m_chosen;
    FT_LibraryRec_* m_freetype = nullptr;
    std::unordered_map<size_t, FT_FaceRec_*> m_faces; // opened when first looked into
};
