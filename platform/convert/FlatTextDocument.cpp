#include "FlatTextDocument.h"

#include "FontFallback.h"

#include <QMap>
#include <QStringList>
#include <vector>

namespace
{
QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

const QChar kFormFeed(0x0C);

// Characters XML cannot hold: C0 controls but tab and line ends, the two
// noncharacters at the end of the first plane, and lone surrogates. A form
// feed is kept until it has started its page.
bool XmlCannotHold(const QString& text, int at)
{
    const QChar c = text[at];
    if (c.unicode() < 0x20)
        return c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
               c != kFormFeed;
    if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
        return true;
    if (c.isHighSurrogate())
        return at + 1 >= text.size() || !text[at + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return at == 0 || !text[at - 1].isHighSurrogate();
    return false;
}

// A piece of one paragraph's text as ODF character content: a space that
// follows a character stays a space; any other space (at the start of a
// run, a second one) is written as <text:s>, since XML readers fold them.
QString OdfCharacters(const QString& piece)
{
    QString xml;
    int spaces = 0;
    bool afterCharacter = false;
    const auto flushSpaces = [&]
    {
        if (spaces == 0)
            return;
        if (afterCharacter)
        {
            xml += QLatin1Char(' ');
            --spaces;
        }
        if (spaces == 1)
            xml += QStringLiteral("<text:s/>");
        else if (spaces > 1)
            xml += QStringLiteral("<text:s text:c=\"%1\"/>").arg(spaces);
        spaces = 0;
    };
    for (const QChar c : piece)
    {
        if (c == QLatin1Char(' '))
        {
            ++spaces;
            continue;
        }
        flushSpaces();
        if (c == QLatin1Char('\t'))
        {
            xml += QStringLiteral("<text:tab/>");
            afterCharacter = false;
            continue;
        }
        if (c == QLatin1Char('<'))
            xml += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            xml += QLatin1String("&gt;");
        else if (c == QLatin1Char('&'))
            xml += QLatin1String("&amp;");
        else
            xml += c;
        afterCharacter = true;
    }
    flushSpaces();
    return xml;
}

QString FontFace(const QString& name, const QString& family)
{
    QString quoted = family;
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("<style:font-face style:name=\"%1\" svg:font-family=\"%2\"/>")
        .arg(Escaped(name), Escaped(QLatin1Char('\'') + quoted + QLatin1Char('\'')));
}

QString TextProperties(const QString& font)
{
    return QStringLiteral("<style:text-properties style:font-name=\"%1\" "
                          "style:font-name-asian=\"%1\" style:font-name-complex=\"%1\"/>")
        .arg(font);
}

const char kHead[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
)";

// The page, the paragraphs and the text's own font. No extra space between
// Chinese and Latin letters: columns lined up with spaces stay lined up.
const char kStyles[] =
    R"(<office:styles><style:default-style style:family="paragraph">
<style:paragraph-properties style:text-autospace="none" style:punctuation-wrap="simple"/>
<style:text-properties style:font-name="F0" style:font-name-asian="F0" style:font-name-complex="F0"
 fo:font-size="10pt" style:font-size-asian="10pt" style:font-size-complex="10pt"
 fo:language="zh" fo:country="CN" style:language-asian="zh" style:country-asian="CN"/>
</style:default-style></office:styles>
)";

const char kPage[] =
    R"(<style:page-layout style:name="page"><style:page-layout-properties fo:page-width="21cm"
 fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm"
 fo:margin-right="2cm"/></style:page-layout>
<style:style style:name="NewPage" style:family="paragraph"><style:paragraph-properties
 fo:break-before="page"/></style:style>
)";

// The paragraphs of the text, each with whether a form feed before it
// starts a new page. A form feed ends the page where it stands: the text
// after it, on its line or the next, begins the next page; a form feed at
// the end starts no empty page.
struct Paragraph
{
    QString text;
    bool newPage = false;
};

std::vector<Paragraph> Paragraphs(const QString& clean)
{
    std::vector<Paragraph> paragraphs;
    bool pageBreak = false;
    for (const QString& line : clean.split(QLatin1Char('\n')))
    {
        const QStringList pieces = line.split(kFormFeed);
        for (int k = 0; k < pieces.size(); ++k)
        {
            pageBreak = pageBreak || k > 0;
            // Only a line without form feeds is an empty line of the text.
            if (pieces[k].isEmpty() && pieces.size() > 1)
                continue;
            paragraphs.push_back({pieces[k], pageBreak && !paragraphs.empty()});
            pageBreak = false;
        }
    }
    return paragraphs;
}
} // namespace

QByteArray FlatTextDocument::FromText(const QString& text, FontFallback& fonts, QString* missing)
{
    missing->clear();
    QString clean;
    clean.reserve(text.size());
    for (int at = 0; at < text.size(); ++at)
        if (!XmlCannotHold(text, at))
            clean += text[at];
    clean.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    clean.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (clean.startsWith(QChar(0xFEFF)))
        clean.remove(0, 1);
    // The end of the last line starts no paragraph of its own.
    if (clean.endsWith(QLatin1Char('\n')))
        clean.chop(1);

    // Font faces and text styles: F0/the paragraphs for the text's own
    // font, Fn/Tn for each font that stands in.
    QMap<QString, QString> styleOf; // family -> text style
    QString faces = FontFace(QStringLiteral("F0"), fonts.Family());
    QString textStyles;
    const auto styleFor = [&](const QString& family)
    {
        auto known = styleOf.find(family);
        if (known != styleOf.end())
            return *known;
        const int n = styleOf.size() + 1;
        const QString font = QStringLiteral("F%1").arg(n);
        const QString style = QStringLiteral("T%1").arg(n);
        faces += FontFace(font, family);
        textStyles += QStringLiteral("<style:style style:name=\"%1\" style:family=\"text\">%2"
                                     "</style:style>\n")
                          .arg(style, TextProperties(font));
        return *styleOf.insert(family, style);
    };

    QString body;
    for (const Paragraph& paragraph : Paragraphs(clean))
    {
        const QString line = fonts.Boxed(paragraph.text, missing);
        body += paragraph.newPage ? QStringLiteral("<text:p text:style-name=\"NewPage\">")
                                  : QStringLiteral("<text:p>");
        for (const FontFallback::Run& run : fonts.Runs(line))
        {
            const QString characters = OdfCharacters(line.mid(run.start, run.length));
            if (run.family == fonts.Family() || run.family.isEmpty())
                body += characters;
            else
                body += QStringLiteral("<text:span text:style-name=\"%1\">%2</text:span>")
                            .arg(styleFor(run.family), characters);
        }
        body += QStringLiteral("</text:p>\n");
    }

    QString document = QString::fromUtf8(kHead);
    document += QStringLiteral("<office:font-face-decls>") + faces +
                QStringLiteral("</office:font-face-decls>\n");
    document += QString::fromUtf8(kStyles);
    document += QStringLiteral("<office:automatic-styles>") + QString::fromUtf8(kPage) +
                textStyles + QStringLiteral("</office:automatic-styles>\n");
    document += QStringLiteral("<office:master-styles><style:master-page style:name=\"Standard\" "
                               "style:page-layout-name=\"page\"/></office:master-styles>\n");
    document += QStringLiteral("<office:body><office:text>\n") + body +
                QStringLiteral("</office:text></office:body></office:document>\n");
    return document.toUtf8();
}
