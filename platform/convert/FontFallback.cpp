/*
 * Picks, for each character, the first installed font that really draws it, from the fonts
 * fontconfig ranks for a pattern and language. Has checks a font's character set and then, through
 * a FreeType face opened on first use, that the glyph is not empty; FamilyFor caches the answer
 * per character. Boxed replaces characters no font draws with kBox and collects them, and Runs
 * cuts text into runs of one family each. The font patterns stay owned by m_sorted until
 * destruction.
 */
#include "FontFallback.h"

#include <QStringList>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace
{
// Formats office programs and Qt draw; LibreOffice no longer reads Type 1.
bool IsDrawable(FcPattern* font)
{
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch)
        return false;
    const char* name = reinterpret_cast<const char*>(format);
    return std::strcmp(name, "TrueType") == 0 || std::strcmp(name, "CFF") == 0;
}

bool InCharSet(FcPattern* font, char32_t c)
{
    FcCharSet* chars = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch &&
           FcCharSetHasChar(chars, c);
}

// Whether the glyph face maps c to draws something: some fonts map
// characters to empty outlines (WenQuanYi Micro Hei's "℃"), and
// fontconfig counts those. Glyphs that are no outline (bitmaps, colour)
// are taken as drawn.
bool GlyphDraws(FT_Face face, char32_t c)
{
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0)
        return false;
    if (!FT_IS_SCALABLE(face))
        return true;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return false;
    return face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points > 0;
}

QString FamilyOf(FcPattern* font)
{
    FcChar8* family = nullptr;
    return FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch
               ? QString::fromUtf8(reinterpret_cast<const char*>(family))
               : QString();
}

// Characters drawn with their base character's font.
bool IsMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing || category == QChar::Other_Format;
}

// Characters that draw nothing: any font will do.
bool IsBlank(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || category == QChar::Other_Control;
}
} // namespace

FontFallback::FontFallback(const QString& pattern, const QString& language)
{
    // If fontconfig does not start, m_fonts stays empty and Boxed returns text unchanged.
    if (!FcInit())
        return;
    // With m_freetype null, Has relies on fontconfig's character sets alone.
    if (FT_Init_FreeType(&m_freetype) != 0)
        m_freetype = nullptr;
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.toUtf8().constData()));
    if (!wanted)
        return;
    FcPatternAddString(wanted, FC_LANG,
                       reinterpret_cast<const FcChar8*>(language.toUtf8().constData()));
    FcPatternAddBool(wanted, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    // FcFalse keeps every matching font in the set, even ones adding no coverage, so the fallback
    // list stays as long as possible.
    m_sorted = FcFontSort(nullptr, wanted, FcFalse, nullptr, &result);
    FcPatternDestroy(wanted);
    // m_fonts holds pointers into m_sorted, which the destructor frees last; the first drawable
    // font gives m_family.
    for (int i = 0; m_sorted && i < m_sorted->nfont; ++i)
        if (IsDrawable(m_sorted->fonts[i]))
            m_fonts.push_back(m_sorted->fonts[i]);
    if (!m_fonts.empty())
        m_family = FamilyOf(m_fonts.front());
}

FontFallback::~FontFallback()
{
    for (auto& face : m_faces)
        if (face.second)
            FT_Done_Face(face.second);
    if (m_freetype)
        FT_Done_FreeType(m_freetype);
    if (m_sorted)
        FcFontSetDestroy(m_sorted);
}

bool FontFallback::Has(size_t font, char32_t c)
{
    FcPattern* pattern = m_fonts[font];
    // The character set is checked first, so a face is opened only for fonts that claim the
    // character.
    if (!InCharSet(pattern, c))
        return false;
    auto face = m_faces.find(font);
    if (face == m_faces.end())
    {
        FT_Face opened = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (m_freetype && FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch)
        {
            FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
            if (FT_New_Face(m_freetype, reinterpret_cast<const char*>(file), index, &opened) != 0)
                opened = nullptr;
        }
        // A failed open is cached as null, so the font file is tried only once.
        face = m_faces.emplace(font, opened).first;
    }
    // A font that cannot be opened to look is taken at fontconfig's word.
    return !face->second || GlyphDraws(face->second, c);
}

QString FontFallback::FamilyFor(char32_t c)
{
    // The choice is cached, empty when no font draws c, so each character is searched for at most
    // once.
    const auto known = m_chosen.find(c);
    if (known != m_chosen.end())
        return known->second;
    QString family;
    for (size_t font = 0; font < m_fonts.size(); ++font)
    {
        if (Has(font, c))
        {
            family = FamilyOf(m_fonts[font]);
            break;
        }
    }
    m_chosen.emplace(c, family);
    return family;
}

// The code point at text[at] and how many UTF-16 units it takes.
char32_t CodePointAt(const QString& text, int at, int* units)
{
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
    {
        *units = 2;
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    *units = 1;
    return text[at].unicode();
}

QString FontFallback::Boxed(const QString& text, QString* missing)
{
    if (m_fonts.empty())
        return text; // fontconfig knows no font: nothing can be told
    QString shown;
    shown.reserve(text.size());
    bool boxed = false; // the last character was replaced: its marks go too
    for (int at = 0, units = 1; at < text.size(); at += units)
    {
        const char32_t c = CodePointAt(text, at, &units);
        // Marks after a boxed character are dropped, so a base with its accents becomes a single
        // kBox.
        if (IsMark(c) && boxed)
            continue;
        // Blanks and marks are never boxed. With no font for "℃", "a℃b" becomes "a", kBox, "b",
        // and "℃" enters missing once however often it occurs.
        boxed = !IsMark(c) && !IsBlank(c) && FamilyFor(c).isEmpty();
        if (!boxed)
        {
            shown += text.mid(at, units);
            continue;
        }
        if (!missing->contains(text.mid(at, units)))
            *missing += text.mid(at, units);
        shown += QChar(kBox);
    }
    return shown;
}

std::vector<FontFallback::Run> FontFallback::Runs(const QString& text)
{
    std::vector<Run> runs;
    for (int at = 0; at < text.size();)
    {
        int units = 1;
        const char32_t c = CodePointAt(text, at, &units);
        // A mark joins the current run whatever its font, unless it opens the text.
        if (runs.empty() || !IsMark(c))
        {
            // Blanks keep the font of the run they are in, so runs stay long.
            const bool blank = IsBlank(c) || IsMark(c);
            QString family;
            if (!blank)
                family = FamilyFor(c);
            else if (!runs.empty() && !runs.back().family.isEmpty())
                family = runs.back().family;
            else
                family = m_family;
            if (runs.empty() || runs.back().family != family)
                runs.push_back(Run{at, 0, family});
        }
        runs.back().length += units;
        at += units;
    }
    return runs;
}

QString FontFallback::CodePoints(const QString& characters)
{
    QStringList named;
    // "A" gives "A (U+0041)": hex upper-cased and padded to four digits, entries joined by commas.
    for (char32_t c : characters.toUcs4())
        named << QStringLiteral("%1 (U+%2)")
                     .arg(QString::fromUcs4(&c, 1),
                          QString::number(uint(c), 16).rightJustified(4, '0').toUpper());
    return named.join(QStringLiteral(", "));
}
