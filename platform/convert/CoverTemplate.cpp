/*
 * Reads a cover-page template from XML and renders it as a bilevel fax page with its fields filled
 * in; the template holds texts with {field} placeholders, lines, frames and logos, all placed in
 * millimetres on an A4 page. Parse checks each element as it reads it, and on the first fault it
 * yields a default-constructed template with the reason in error; Load and BuiltInPlain both feed
 * it. Render paints logos, then frames, then rules, then texts onto a white greyscale page,
 * drawing in tenths of a millimetre scaled to the fax's dots, and then thresholds the result.
 * CjkFamily and a per-thread FontFallback choose the fonts that draw the text.
 */
#include "CoverTemplate.h"

#include "CjkFont.h"
#include "FaxTiff.h"
#include "FontFallback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <pugixml.hpp>

#include <cmath>

// Outside any namespace, as Q_INIT_RESOURCE needs.
static void InitCoverResource()
{
    // Registers the compiled-in resource that holds the built-in plain template; BuiltInPlain
    // calls this before it opens that resource.
    Q_INIT_RESOURCE(CoverPlain);
}

namespace
{
constexpr double kPageWidthMm = 210;
constexpr double kPageHeightMm = 297;
// The drawing unit is a tenth of a millimetre: whole pixel sizes of fonts
// are then fine enough.
constexpr double kUnitsPerMm = 10;
// The font sizes, in points, that a text element may ask for.
constexpr double kMinPoints = 4;
constexpr double kMaxPoints = 96;
const char kPlainResource[] = ":/cover/plain.xml";

// The family of the CJK stand-in, registered with Qt once; empty when no
// such font is installed (Qt's default font then draws what it can).
QString CjkFamily()
{
    static const QString family = []
    {
        const QString file = QString::fromStdString(CjkFont::SubstituteFile());
        const int id = file.isEmpty() ? -1 : QFontDatabase::addApplicationFont(file);
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// A number attribute within [low, high]; false with error set otherwise.
bool ReadNumber(const pugi::xml_node& node, const char* name, double low, double high,
                double* value, QString* error)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    bool ok = false;
    *value = QString::fromUtf8(attribute.value()).trimmed().toDouble(&ok);
    if (attribute && ok && *value >= low && *value <= high)
        return true;
    *error = QStringLiteral("<%1> 的 %2 缺少或不在 %3 到 %4 之间")
                 .arg(QString::fromUtf8(node.name()), QString::fromUtf8(name))
                 .arg(low)
                 .arg(high);
    return false;
}

// A box x, y, w, h that lies on the page.
bool ReadBox(const pugi::xml_node& node, QRectF* box, QString* error)
{
    double x = 0, y = 0, w = 0, h = 0;
    // Width and height are limited to what is left of the page after x and y, so the box never
    // reaches past the page edge: with x = 200, w must lie in [0.1, 10]. The readers stop at the
    // first bad value, and that value is the one error reports.
    if (!ReadNumber(node, "x", 0, kPageWidthMm, &x, error) ||
        !ReadNumber(node, "y", 0, kPageHeightMm, &y, error) ||
        !ReadNumber(node, "w", 0.1, kPageWidthMm - x, &w, error) ||
        !ReadNumber(node, "h", 0.1, kPageHeightMm - y, &h, error))
        return false;
    *box = QRectF(x, y, w, h);
    return true;
}

// The stroke width of a line or frame; 0.3 mm when not given.
bool ReadWidth(const pugi::xml_node& node, double* width, QString* error)
{
    *width = 0.3;
    // The 0.3 mm default stays when the attribute is absent; a width that is given but lies
    // outside 0.05 to 10 mm fails.
    return !node.attribute("width") || ReadNumber(node, "width", 0.05, 10, width, error);
}

bool ReadAlignment(const pugi::xml_node& node, Qt::Alignment* align, QString* error)
{
    // A missing align means left; any other word is an error rather than a silent default.
    const QString text = QString::fromUtf8(node.attribute("align").as_string("left"));
    if (text == QLatin1String("left"))
        *align = Qt::AlignLeft;
    else if (text == QLatin1String("center"))
        *align = Qt::AlignHCenter;
    else if (text == QLatin1String("right"))
        *align = Qt::AlignRight;
    else
    {
        *error = QStringLiteral("align 只能是 left、center 或 right,不是 \"%1\"").arg(text);
        return false;
    }
    return true;
}

const QRegularExpression& FieldPattern()
{
    // A field is a run of ASCII letters in braces. Other braced text, such as {1}, is left alone
    // by both CheckFields and Fill.
    static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z]+)\\}"));
    return pattern;
}

// Every field the text names must be one we fill.
bool CheckFields(const QString& content, QString* error)
{
    auto matches = FieldPattern().globalMatch(content);
    while (matches.hasNext())
    {
        const QString name = matches.next().captured(1);
        // Catches misspelt fields at load time; otherwise Fill would quietly blank them.
        if (!CoverTemplate::FieldNames().contains(name))
        {
            *error = QStringLiteral("未知的字段 {%1}").arg(name);
            return false;
        }
    }
    return true;
}

// A logo file named relative to the template's folder, never outside it.
bool ReadLogoPicture(const pugi::xml_node& node, const QString& folder, QImage* picture,
                     QString* error)
{
    const QString name = QString::fromUtf8(node.attribute("file").value());
    // Refuses absolute names and any '..' segment between slashes, so the picture is looked up
    // only by a name relative to folder.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.split('/').contains(".."))
    {
        *error = QStringLiteral("<logo> 的 file 必须是模板文件夹里的文件名");
        return false;
    }
    // The built-in template is parsed with no folder, so any logo in it cannot load and fails the
    // parse.
    if (folder.isEmpty() || !picture->load(QDir(folder).filePath(name)))
    {
        *error = QStringLiteral("标志图片 %1 无法读取").arg(name);
        return false;
    }
    return true;
}

QImage WhitePage()
{
    // The page is greyscale rather than bilevel so that antialiased drawing can be thresholded
    // afterwards in ToBilevel.
    QImage page(FaxTiff::kPageWidth, FaxTiff::kA4Rows, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    return page;
}

QImage ToBilevel(const QImage& grey)
{
    // Uses a plain threshold with no error diffusion, so grey edges become solid black or white
    // without speckle.
    QImage bits = grey.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    // Dots per metre are dpi / 0.0254; this records the fax's separate horizontal and vertical
    // resolutions in the image.
    bits.setDotsPerMeterX(int(std::lround(FaxTiff::kXDpi / 0.0254)));
    bits.setDotsPerMeterY(int(std::lround(FaxTiff::kYDpi / 0.0254)));
    return bits;
}

QRectF Units(const QRectF& millimetres)
{
    // Converts millimetres to drawing units: (10, 20, 30, 5) mm becomes (100, 200, 300, 50).
    return QRectF(millimetres.topLeft() * kUnitsPerMm, millimetres.size() * kUnitsPerMm);
}
} // namespace

const QStringList& CoverTemplate::FieldNames()
{
    // These are the only names CheckFields accepts inside a template's braces, and they are the
    // keys Fill looks up.
    static const QStringList names = {
        QStringLiteral("to"),     QStringLiteral("company"), QStringLiteral("account"),
        QStringLiteral("sender"), QStringLiteral("phone"),   QStringLiteral("subject"),
        QStringLiteral("date"),   QStringLiteral("pages"),   QStringLiteral("note"),
    };
    return names;
}

CoverTemplate CoverTemplate::Load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        *error = QStringLiteral("无法打开 %1").arg(QFileInfo(path).fileName());
        return CoverTemplate();
    }
    // The file's folder is passed on so that logo names resolve against it.
    return Parse(file.readAll(), QFileInfo(path).absolutePath(), error);
}

CoverTemplate CoverTemplate::BuiltInPlain()
{
    InitCoverResource();
    QFile file(QString::fromLatin1(kPlainResource));
    QString error;
    // The error text is dropped: a resource that cannot be opened or parsed gives a
    // default-constructed template.
    return file.open(QIODevice::ReadOnly) ? Parse(file.readAll(), QString(), &error)
                                          : CoverTemplate();
}

CoverTemplate CoverTemplate::Parse(const QByteArray& xml, const QString& folder, QString* error)
{
    CoverTemplate cover;
    pugi::xml_document doc;
    // On failure, offset tells how far into the bytes the parser got.
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), size_t(xml.size()));
    if (!parsed)
    {
        *error = QStringLiteral("不是完整的 XML (第 %1 字节: %2)")
                     .arg(parsed.offset)
                     .arg(QString::fromUtf8(parsed.description()));
        return CoverTemplate();
    }
    const pugi::xml_node root = doc.child("cover");
    // The title is read before root is checked: when <cover> is missing the attribute is empty, so
    // one test covers both cases.
    cover.m_strTitle = QString::fromUtf8(root.attribute("title").value()).trimmed();
    if (!root || cover.m_strTitle.isEmpty())
    {
        *error = QStringLiteral("缺少带 title 的 <cover> 元素");
        return CoverTemplate();
    }
    // Only element children count; comments and whitespace are skipped. The first element that
    // fails any check ends the parse and discards the template, so every element of a returned
    // template has passed.
    for (const pugi::xml_node& node : root.children())
    {
        if (node.type() != pugi::node_element)
            continue;
        const QString kind = QString::fromUtf8(node.name());
        bool ok = false;
        if (kind == QLatin1String("text"))
        {
            Text text;
            // child_value takes only the element's first text child, placeholders included.
            text.content = QString::fromUtf8(node.child_value());
            text.bold = node.attribute("bold").as_bool(false);
            ok = ReadBox(node, &text.box, error) &&
                 ReadNumber(node, "size", kMinPoints, kMaxPoints, &text.points, error) &&
                 ReadAlignment(node, &text.align, error) && CheckFields(text.content, error);
            cover.m_texts.append(text);
        }
        else if (kind == QLatin1String("line"))
        {
            Rule rule;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            ok = ReadNumber(node, "x1", 0, kPageWidthMm, &x1, error) &&
                 ReadNumber(node, "y1", 0, kPageHeightMm, &y1, error) &&
                 ReadNumber(node, "x2", 0, kPageWidthMm, &x2, error) &&
                 ReadNumber(node, "y2", 0, kPageHeightMm, &y2, error) &&
                 ReadWidth(node, &rule.width, error);
            // Endpoints may lie anywhere on the page, and a zero-length line is accepted.
            rule.line = QLineF(x1, y1, x2, y2);
            cover.m_rules.append(rule);
        }
        else if (kind == QLatin1String("frame"))
        {
            Frame frame;
            ok = ReadBox(node, &frame.box, error) && ReadWidth(node, &frame.width, error);
            cover.m_frames.append(frame);
        }
        else if (kind == QLatin1String("logo"))
        {
            Logo logo;
            ok = ReadBox(node, &logo.box, error) &&
                 ReadLogoPicture(node, folder, &logo.picture, error);
            cover.m_logos.append(logo);
        }
        else
        {
            *error = QStringLiteral("未知的元素 <%1>").arg(kind);
        }
        if (!ok)
            return CoverTemplate();
    }
    // Set only after every element has passed.
    cover.m_bValid = true;
    return cover;
}

QFont CoverTemplate::BoxFont(double points, bool bold)
{
    QFont font(CjkFamily());
    // Converts points to tenths of a millimetre: 12 pt is 12 × 25.4 / 72 ≈ 4.23 mm, giving pixel
    // size 42. Hinting is turned off because the units are later scaled by different factors
    // across and down.
    font.setPixelSize(int(std::lround(points * 25.4 / 72 * kUnitsPerMm)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QRect CoverTemplate::DotsOf(const QRectF& millimetres)
{
    // Dots per millimetre differ across and down, so each axis is scaled by its own dpi;
    // toAlignedRect rounds the edges outward to whole dots.
    const double x = FaxTiff::kXDpi / 25.4;
    const double y = FaxTiff::kYDpi / 25.4;
    return QRectF(millimetres.left() * x, millimetres.top() * y, millimetres.width() * x,
                  millimetres.height() * y)
        .toAlignedRect();
}

QRect CoverTemplate::FieldBox(const QString& field) const
{
    // The first text whose content names the field gives the box, in fax dots; when no text names
    // it, the result is a null QRect.
    const QString placeholder = QLatin1Char('{') + field + QLatin1Char('}');
    for (const Text& text : m_texts)
        if (text.content.contains(placeholder))
            return DotsOf(text.box);
    return QRect();
}

QString CoverTemplate::Fill(const QString& content, const QMap<QString, QString>& fields)
{
    // Copies the text between matches and puts each field's value in place of its placeholder; a
    // field missing from fields becomes empty. For example, "To: {to}" with to = "Li" gives "To:
    // Li".
    QString filled;
    int from = 0;
    auto matches = FieldPattern().globalMatch(content);
    while (matches.hasNext())
    {
        const QRegularExpressionMatch match = matches.next();
        filled += content.mid(from, match.capturedStart() - from);
        filled += fields.value(match.captured(1));
        from = match.capturedEnd();
    }
    return filled + content.mid(from);
}

// The runs of text that the box's font does not draw, each in a font that
// does: Qt would take a font's empty glyph ("℃" in WenQuanYi) for the
// character, and draw nothing.
QVector<QTextLayout::FormatRange> FallbackFormats(const QString& text, const QFont& font,
                                                  FontFallback& fonts)
{
    QVector<QTextLayout::FormatRange> formats;
    for (const FontFallback::Run& run : fonts.Runs(text))
    {
        // Runs in the box's own family, or with no family, need no format and keep the layout's
        // font.
        if (run.family.isEmpty() || run.family == fonts.Family())
            continue;
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        QFont stand(font);
        stand.setFamily(run.family);
        range.format.setFont(stand);
        formats.append(range);
    }
    return formats;
}

// The text laid out in lines of the box's width, as many as fit its height;
// when some is left over, the last line shown ends in "…". Characters no
// installed font has are added to missing and drawn as boxes.
void CoverTemplate::DrawText(QPainter& painter, const Text& text, const QString& filled,
                             FontFallback& fonts, QString* missing)
{
    const QRectF box = Units(text.box);
    const QFont font = BoxFont(text.points, text.bold);
    // Characters that no font can draw are swapped for boxes before layout, so the measured widths
    // match what is drawn.
    QString flowing = fonts.Boxed(filled, missing);
    // CRLF is folded first so it does not give two breaks; QTextLayout breaks lines at
    // LineSeparator, not at a plain newline.
    flowing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    layout.setFormats(FallbackFormats(flowing, font, fonts));
    QTextOption option(text.align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int lastShown = -1;
    bool overflow = false;
    // Lines are placed from the top down until the next one would pass the box's bottom by more
    // than half a unit. With a 100-unit box and 30-unit lines, three lines fit (y reaches 90), the
    // fourth sets overflow, and lastShown is 2.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    {
        line.setLineWidth(box.width());
        if (y + line.height() > box.height() + 0.5)
        {
            overflow = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        lastShown = line.lineNumber();
    }
    layout.endLayout();
    painter.save();
    painter.setClipRect(box);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int shownLines = overflow ? lastShown : lastShown + 1;
    for (int i = 0; i < shownLines; ++i)
        layout.lineAt(i).draw(&painter, box.topLeft());
    if (overflow && lastShown >= 0)
    {
        // The rest of the text from the last line that fits, cut to its width.
        const QTextLine last = layout.lineAt(lastShown);
        QString rest = flowing.mid(last.textStart());
        // Line breaks become spaces so that the rest is elided onto a single line.
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString elided =
            QFontMetricsF(font).elidedText(rest + QChar(0x2026), Qt::ElideRight, box.width());
        QTextLayout ending(elided, font);
        ending.setFormats(FallbackFormats(elided, font, fonts));
        ending.beginLayout();
        QTextLine line = ending.createLine();
        line.setLineWidth(box.width());
        ending.endLayout();
        // The ending is drawn at the position the last fitted line had.
        ending.draw(&painter, QPointF(box.left(), box.top() + last.y()));
    }
    painter.restore();
}

QImage CoverTemplate::Render(const QMap<QString, QString>& fields) const
{
    QImage page = WhitePage();
    QPainter painter(&page);
    // Antialiasing leaves grey edges, which ToBilevel later thresholds.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Square tenths of a millimetre onto the fax page's oblong dots.
    painter.scale(FaxTiff::kXDpi / 25.4 / kUnitsPerMm, FaxTiff::kYDpi / 25.4 / kUnitsPerMm);
    for (const Logo& logo : m_logos)
    {
        // Each logo is scaled to fit its box, keeping its aspect ratio, and is centred in the box.
        const QSizeF fitted =
            QSizeF(logo.picture.size()).scaled(Units(logo.box).size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(Units(logo.box).center());
        painter.drawImage(target, logo.picture);
    }
    for (const Frame& frame : m_frames)
    {
        // Pen widths are given in millimetres, so they are scaled to drawing units like everything
        // else.
        painter.setPen(QPen(Qt::black, frame.width * kUnitsPerMm));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(Units(frame.box));
    }
    for (const Rule& rule : m_rules)
    {
        // Flat caps make a rule end exactly at its endpoints.
        painter.setPen(QPen(Qt::black, rule.width * kUnitsPerMm, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QLineF(rule.line.p1() * kUnitsPerMm, rule.line.p2() * kUnitsPerMm));
    }
    // Which font draws which character is found once per thread.
    thread_local FontFallback fonts(CjkFamily().isEmpty() ? QStringLiteral("sans-serif")
                                                          : CjkFamily(),
                                    QStringLiteral("zh-cn"));
    QString missing;
    // Texts are drawn last, over logos, frames and rules. Characters that no font has are gathered
    // across all texts so that one warning reports them.
    for (const Text& text : m_texts)
        DrawText(painter, text, Fill(text.content, fields), fonts, &missing);
    painter.end();
    if (!missing.isEmpty())
        qWarning("Cover page: no installed font has %s; printed as boxes",
                 qPrintable(FontFallback::CodePoints(missing)));
    return ToBilevel(page);
}
