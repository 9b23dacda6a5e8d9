#include "CjkFont.h"

#include <fontconfig/fontconfig.h>

namespace
{
// Characters the font must draw: ideographs of simplified and traditional
// Chinese, and the digits and letters mixed into such text.
constexpr FcChar32 kRequired[] = {0x4E2D, 0x50B3, 0x771F, 0x53F7, '0', '1', '2', '3',
                                  '4',    '5',    '6',    '7',    '8', '9', 'A', 'x'};
// Wanted besides: Japanese kana and Korean hangul.
constexpr FcChar32 kWanted[] = {0x30D5, 0x3042, 0xD329, 0xAC00};

template <size_t N> bool Covers(FcPattern* font, const FcChar32 (&characters)[N])
{
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch)
        return false;
    for (FcChar32 c : characters)
        if (!FcCharSetHasChar(chars, c))
            return false;
    return true;
}

bool IsTrueType(FcPattern* font)
{
    FcChar8* format = nullptr;
    return FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
           std::string(reinterpret_cast<const char*>(format)) == "TrueType";
}

std::string Find()
{
    if (!FcInit())
        return std::string();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    // The closest font for Chinese that has everything, else the closest
    // that has what Chinese documents need.
    std::string path;
    for (bool needAll : {true, false})
    {
        for (int i = 0; fonts && i < fonts->nfont && path.empty(); ++i)
        {
            FcPattern* font = fonts->fonts[i];
            FcChar8* file = nullptr;
            if (IsTrueType(font) && Covers(font, kRequired) &&
                (!needAll || Covers(font, kWanted)) &&
                FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch)
                path = reinterpret_cast<const char*>(file);
        }
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    return path;
}
} // namespace

std::string CjkFont::SubstituteFile()
{
    static const std::string path = Find();
    return path;
}
