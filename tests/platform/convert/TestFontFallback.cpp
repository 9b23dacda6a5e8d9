// Which installed font draws each character: the text's own font where its
// glyph draws, another where the own one lacks it or maps it to an empty
// glyph, and a box where no installed font has it. Whether a font really
// draws a character is found here by drawing the glyph from the font file,
// not by the font's character list.

#include "FontFallback.h"

#include <QRawFont>
#include <QtTest>

#include <fontconfig/fontconfig.h>

namespace
{
const QString kCoverFont = QStringLiteral("WenQuanYi Micro Hei");

// Whether the glyph of c in the font file draws any ink.
bool DrawsInk(const QString& file, int index, char32_t c)
{
    if (index != 0 && !file.endsWith(QLatin1String(".ttc"), Qt::CaseInsensitive))
        return false;
    QRawFont font(file, 48);
    if (!font.isValid() || !font.supportsCharacter(uint(c)))
        return false;
    // QRawFont opens the first face of a collection; the faces of the
    // collections installed here share their glyphs.
    const QVector<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
    if (glyphs.isEmpty() || glyphs.first() == 0)
        return false;
    const QImage alpha = font.alphaMapForGlyph(glyphs.first(), QRawFont::PixelAntialiasing);
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            if (alpha.format() == QImage::Format_Indexed8 ? alpha.pixelIndex(x, y) != 0
                                                          : qAlpha(alpha.pixel(x, y)) != 0)
                return true;
    return false;
}

// The families of the TrueType and OpenType fonts (what office programs and
// Qt both draw) whose glyph of c draws ink.
QStringList FamiliesDrawing(char32_t c)
{
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, fields);
    QStringList families;
    for (int i = 0; fonts && i < fonts->nfont; ++i)
    {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        int index = 0;
        FcPattern* font = fonts->fonts[i];
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch)
            continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const QByteArray kind(reinterpret_cast<const char*>(format));
        if (kind != "TrueType" && kind != "CFF")
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
        if (!families.contains(name) &&
            DrawsInk(QFile::decodeName(reinterpret_cast<const char*>(file)), index, c))
            families << name;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(fields);
    FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
    return families;
}

char32_t Only(const QString& character)
{
    return character.toUcs4().value(0);
}
} // namespace

class TestFontFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fontForEachCharacter_data();
    void fontForEachCharacter();
    void runsFollowTheFonts_data();
    void runsFollowTheFonts();
};

void TestFontFallback::initTestCase()
{
    if (FontFallback(kCoverFont, QStringLiteral("zh-cn")).Family() != kCoverFont)
        QSKIP("WenQuanYi Micro Hei is not installed");
}

void TestFontFallback::fontForEachCharacter_data()
{
    // The family chosen where the fonts the package depends on and
    // recommends are installed (WenQuanYi Micro Hei, DejaVu, HanaMin); empty:
    // none of them has it.
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("family");
    QTest::newRow("Latin") << "A" << kCoverFont;
    QTest::newRow("CJK") << "传" << kCoverFont;
    QTest::newRow("℃, an empty glyph in WenQuanYi") << "℃"
                                                    << "DejaVu Sans";
    QTest::newRow("㎡") << "㎡" << kCoverFont;
    QTest::newRow("①") << "①" << kCoverFont;
    QTest::newRow("𠮷, beyond the BMP") << "𠮷"
                                        << "HanaMinA";
    QTest::newRow("䶮, CJK Extension A") << "䶮"
                                         << "HanaMinA";
    // Texts in other languages' code pages print in the text's font too.
    for (const char* letter : {"の", "한", "Ж", "Ω"})
        QTest::newRow(letter) << QString::fromUtf8(letter) << kCoverFont;
    QTest::newRow("emoji") << "😀"
                           << "DejaVu Sans";
    QTest::newRow("a hieroglyph no font has") << "𓀀"
                                              << "";
}

void TestFontFallback::fontForEachCharacter()
{
    QFETCH(QString, character);
    QFETCH(QString, family);
    const char32_t c = Only(character);
    const QStringList drawing = FamiliesDrawing(c);
    FontFallback fonts(kCoverFont, QStringLiteral("zh-cn"));
    const QString chosen = fonts.FamilyFor(c);
    QString missing;
    const QString boxed = fonts.Boxed("a" + character + "b", &missing);
    if (drawing.isEmpty())
    {
        QCOMPARE(chosen, QString());
        QCOMPARE(boxed, QStringLiteral("a□b"));
        QCOMPARE(missing, character);
        if (!family.isEmpty())
            QSKIP(qPrintable("no installed font draws " + FontFallback::CodePoints(character)));
        return;
    }
    QVERIFY2(drawing.contains(chosen),
             qPrintable(QStringLiteral("%1 chosen; drawn by %2").arg(chosen, drawing.join(", "))));
    QCOMPARE(boxed, "a" + character + "b");
    QCOMPARE(missing, QString());
    if (drawing.contains(family))
        QCOMPARE(chosen, family);
}

void TestFontFallback::runsFollowTheFonts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs"); // text of each run, one font each
    QTest::newRow("one font") << "传真 Fax 123" << QStringList{"传真 Fax 123"};
    QTest::newRow("℃ in a run of its own")
        << "气温 25℃ 左右" << QStringList{"气温 25", "℃ ", "左右"};
    QTest::newRow("a mark stays with its letter")
        << QString::fromUtf8("e\u0301℃") << QStringList{QString::fromUtf8("e\u0301"), "℃"};
    QTest::newRow("no font: a run of its own") << "a𓀀b" << QStringList{"a", "𓀀", "b"};
}

void TestFontFallback::runsFollowTheFonts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    FontFallback fonts(kCoverFont, QStringLiteral("zh-cn"));
    QStringList cut;
    for (const FontFallback::Run& run : fonts.Runs(text))
    {
        const QString part = text.mid(run.start, run.length);
        cut << part;
        const char32_t first = Only(part.trimmed().isEmpty() ? part : part.trimmed());
        QCOMPARE(run.family, fonts.FamilyFor(first));
    }
    QCOMPARE(cut, runs);
}

QTEST_MAIN(TestFontFallback)
#include "TestFontFallback.moc"
