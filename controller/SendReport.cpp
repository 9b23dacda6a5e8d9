/*
 * Builds the send report of one sent fax and lays it out on A4 pages measured in tenths of a
 * millimetre. The constructor turns each number into a Line and the read page texts into wrapped
 * TextRows once; the layout helpers then derive every page from those two lists, table pages first
 * and text pages after them. PaintPage is the single drawing path: Print runs it on a paged device
 * scaled to that device's resolution, WritePdf wraps Print in a QSaveFile, and PageImage runs it
 * on a picture of a given width. Page counts are recomputed on each call, not cached.
 */
#include "SendReport.h"

#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CoverTemplate.h"
#include "FaxImageFile.h"
#include "FaxInfoTypes.h"
#include "FaxSendStates.h"
#include "FaxTime.h"
#include "GbkCodec.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>

namespace
{
// Everything is drawn in tenths of a millimetre on the A4 page.
constexpr double kPageWidth = 2100;
constexpr double kPageHeight = 2970;
constexpr double kMargin = 150;
constexpr double kRowHeight = 50;
// kMargin + kThumbHeight is 998, so the table starts 5.2 mm under the reduced page's frame.
constexpr double kTableTopFirst = 1050; // below the reduced page
constexpr double kTableTopOther = 200;
// The footer is drawn from kTableBottom + 60 to + 120 (2860 to 2920), still inside the 2970 page.
constexpr double kTableBottom = 2800;
// The reduced first page: 60 mm wide, A4's proportions.
constexpr double kThumbWidth = 600;
// 600 × 297 / 210 is 848.57, cut to 848.
constexpr double kThumbHeight = 848;
// 2100 − 150 − 600 = 1350: the reduced page sits against the right margin, and the head's text
// stops short of it.
constexpr double kThumbLeft = kPageWidth - kMargin - kThumbWidth;
// Sets both the PDF writer's resolution and the pixel size the first page is reduced to, so the
// two stay matched.
constexpr int kPdfDpi = 300;

// The text pages: rows from the top margin to the footer.
constexpr double kTextRowHeight = 45;
// 1800, the same width the table's columns add up to.
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr int kTextPoints = 9;

struct Column
{
    const char* title;
    double width;
};
// The widths sum to 1800, exactly the width between the margins. Their order must match the cells
// array built in PaintTable.
const Column kColumns[] = {{"序号", 100}, {"号码", 400}, {"状态", 250},
                           {"原因", 400}, {"重试", 150}, {"时间", 500}};

// Zero means the store holds no time, so a dash is shown instead of a converted time.
QString TimeText(uint32_t seconds)
{
    return seconds == 0 ? QStringLiteral("—") : FaxTime::Text(seconds);
}

// A number counts as open unless it is sent or failed, so any other state shows an unfinished text
// in place of a time. Every finished number gets the same endTime, and only a failed one gets a
// reason.
SendReport::Line LineOf(const FAX_INFO_NUMBER& number, uint32_t endTime)
{
    SendReport::Line line;
    line.number = GbkCodec::ToUnicode(number.num);
    line.state = FaxSendStates::NumberStateText(number.state_code);
    line.failed = number.state_code == FAX_NUMBER_FAILED;
    line.open = number.state_code != FAX_NUMBER_SENT && !line.failed;
    line.reason = line.failed ? FaxSendStates::FailReasonText(number.error_code) : QString();
    line.retries = number.retrytime;
    line.time = line.open ? QStringLiteral("未完成") : TimeText(endTime);
    return line;
}

// The first page of the fax, grey and reduced to the size it is drawn at
// (at the PDF's resolution), so the report holds no more than it shows.
QImage ReducedFirstPage(const QString& image)
{
    FaxImageFile file;
    if (image.isEmpty() || !file.Open(image) || file.PageCount() <= 0)
        return QImage();
    const QImage page = file.ReadPage(0).image;
    if (page.isNull())
        return QImage();
    // 600 / 254 × 300 is 708 pixels wide and 848 / 254 × 300 is 1001 high: the box's size at 300
    // dpi. IgnoreAspectRatio stretches a page of other proportions to fill it.
    const QSize size(int(kThumbWidth / 254 * kPdfDpi), int(kThumbHeight / 254 * kPdfDpi));
    return page.convertToFormat(QImage::Format_Grayscale8)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Pads 10 units on each side and elides at the width less 20, so a long number or reason ends in
// an ellipsis instead of running into the next column.
void DrawCell(QPainter& painter, const QRectF& cell, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    painter.drawText(cell.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text, Qt::ElideRight, cell.width() - 20));
}

// (2800 − 200) / 45 is 57.8, so 57 text rows fit on a page.
int TextRowsPerPage()
{
    return int((kTableBottom - kTableTopOther) / kTextRowHeight);
}

// The lines one paragraph takes at the text pages' width and font.
QStringList Wrapped(const QString& paragraph)
{
    // A blank paragraph still takes one empty row, which keeps the gap between paragraphs.
    if (paragraph.trimmed().isEmpty())
        return {QString()};
    QTextLayout layout(paragraph, CoverTemplate::BoxFont(kTextPoints, false));
    QTextOption option;
    // Text without spaces, such as CJK or long runs of digits, still breaks at the page width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    {
        line.setLineWidth(kTextWidth);
        // Each line's text is cut from the paragraph by its start and length; trimming drops the
        // spaces left at the break.
        lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}
} // namespace

SendReport::SendReport(const FAX_INFO_SEND& fax, const QString& image,
                       const std::vector<FaxSearchIndex::PageText>& pageTexts)
    : m_strSubject(GbkCodec::ToUnicode(fax.fax_subject)),
      m_strSendTime(TimeText(fax.time_begin != 0 ? fax.time_begin : fax.time_up)),
      m_nPages(fax.fax_pages), m_thumbnail(ReducedFirstPage(image)),
      m_textRows(TextRowsOf(pageTexts)), m_nFaxId(fax.fax_seq_id)
{
    for (const FAX_INFO_NUMBER& number : fax.numbers)
        m_lines.append(LineOf(number, fax.time_end));
}

// The image is passed only when the file exists, so a missing file gives a report with the
// placeholder in place of the reduced page.
SendReport SendReport::Of(CObjFaxInfoDB& store, const FAX_INFO_SEND& fax)
{
    const QString image = GbkCodec::PathFromGbk(store.GetFaxFilePath(fax.fax_seq_id, POOL_SEND));
    return SendReport(fax, QFileInfo::exists(image) ? image : QString(),
                      store.SearchIndex().PagesOf(POOL_SEND, fax.fax_seq_id, fax.fax_pages));
}

QVector<SendReport::TextRow>
SendReport::TextRowsOf(const std::vector<FaxSearchIndex::PageText>& pages)
{
    QVector<TextRow> rows;
    // When no page was read at all, there are no rows, and TextPageCount is 0.
    if (!FaxSearchIndex::AnyRead(pages))
        return rows;
    for (const FaxSearchIndex::PageText& page : pages)
    {
        // A blank row separates one page's text from the next, but none comes before the first.
        if (!rows.isEmpty())
            rows.append({QString(), false});
        rows.append({QStringLiteral("— 第 %1 页 —").arg(page.page), true});
        // A page not read yet gets a single note row instead of text.
        if (!page.read)
        {
            rows.append({QStringLiteral("第 %1 页的文字尚未识别").arg(page.page), false});
            continue;
        }
        const QString text = QString::fromStdString(page.utf8);
        if (text.trimmed().isEmpty())
        {
            rows.append({QStringLiteral("(这一页没有识别出文字)"), false});
            continue;
        }
        // Each newline-separated paragraph is wrapped on its own.
        for (const QString& paragraph : text.split(QLatin1Char('\n')))
            for (const QString& line : Wrapped(paragraph))
                rows.append({line, false});
    }
    return rows;
}

int SendReport::OpenCount() const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(), [](const Line& l) { return l.open; }));
}

int SendReport::FailedCount() const
{
    return int(
        std::count_if(m_lines.begin(), m_lines.end(), [](const Line& l) { return l.failed; }));
}

// First page: (2800 − 1050) / 50 = 35 rows, less the heading = 34 lines. Other pages: (2800 − 200)
// / 50 = 52, less one = 51.
int SendReport::LinesOnPage(int page) const
{
    const double top = page == 0 ? kTableTopFirst : kTableTopOther;
    return int((kTableBottom - top) / kRowHeight) - 1; // less the heading row
}

// Sums the earlier pages: page 2 starts at 34 + 51 = 85.
int SendReport::FirstLineOfPage(int page) const
{
    int first = 0;
    for (int i = 0; i < page; ++i)
        first += LinesOnPage(i);
    return first;
}

int SendReport::TablePageCount() const
{
    int pages = 1;
    while (FirstLineOfPage(pages) < m_lines.size())
        ++pages;
    return pages;
}

// Ceiling division: 58 rows give 2 pages and 0 rows give none.
int SendReport::TextPageCount() const
{
    return (int(m_textRows.size()) + TextRowsPerPage() - 1) / TextRowsPerPage();
}

// Table pages come first, so the text page index is the page number less TablePageCount.
int SendReport::PageCount() const
{
    return TablePageCount() + TextPageCount();
}

QString SendReport::FileName(const FAX_INFO_SEND& fax)
{
    return QStringLiteral("发送报告_%1.pdf").arg(fax.fax_seq_id);
}

void SendReport::PaintHead(QPainter& painter) const
{
    painter.setFont(CoverTemplate::BoxFont(20, true));
    painter.drawText(QRectF(kMargin, kMargin, kThumbLeft - kMargin, 120),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("发送报告"));
    // Sent is derived as every line that is neither open nor failed.
    const int sent = m_lines.size() - OpenCount() - FailedCount();
    QStringList head = {
        QStringLiteral("主题: %1").arg(m_strSubject),
        QStringLiteral("发送时间: %1").arg(m_strSendTime),
        QStringLiteral("页数: %1").arg(m_nPages),
        QStringLiteral("号码: %1 个 (成功 %2, 失败 %3, 未完成 %4)")
            .arg(m_lines.size())
            .arg(sent)
            .arg(FailedCount())
            .arg(OpenCount()),
    };
    // This extra line appears only while some number is still open.
    if (OpenCount() > 0)
        head << QStringLiteral("仍在发送: %1 个号码尚未完成,结果以后为准").arg(OpenCount());
    painter.setFont(CoverTemplate::BoxFont(11, false));
    const QFontMetricsF metrics(painter.font());
    // The head lines start 170 below the margin, 80 apart, and stop 30 short of the reduced page.
    double y = kMargin + 170;
    for (const QString& text : head)
    {
        painter.drawText(QRectF(kMargin, y, kThumbLeft - kMargin - 30, 70),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, kThumbLeft - kMargin - 30));
        y += 80;
    }
    const QRectF thumb(kThumbLeft, kMargin, kThumbWidth, kThumbHeight);
    // Without a thumbnail a placeholder text fills the box; the frame is drawn either way.
    if (!m_thumbnail.isNull())
        painter.drawImage(thumb, m_thumbnail);
    else
        painter.drawText(thumb, Qt::AlignCenter, QStringLiteral("(没有传真图片)"));
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(thumb);
}

// first indexes m_lines, and count must not reach past its end. The heading row sits at top, and
// line i sits in the row below it.
void SendReport::PaintTable(QPainter& painter, int first, int count, double top) const
{
    painter.setPen(QPen(Qt::black, 2));
    // The CJK font has no bold face: the heading is set apart by its rule.
    painter.setFont(CoverTemplate::BoxFont(10, false));
    double x = kMargin;
    for (const Column& column : kColumns)
    {
        DrawCell(painter, QRectF(x, top, column.width, kRowHeight),
                 QString::fromUtf8(column.title));
        x += column.width;
    }
    painter.drawLine(QPointF(kMargin, top + kRowHeight),
                     QPointF(kPageWidth - kMargin, top + kRowHeight));
    for (int i = 0; i < count; ++i)
    {
        const Line& line = m_lines[first + i];
        const double y = top + kRowHeight * (i + 1);
        // The serial number is first + i + 1, so numbering runs 1-based across table pages.
        const QString cells[] = {
            QString::number(first + i + 1), line.number, line.state, line.reason,
            QString::number(line.retries),  line.time};
        x = kMargin;
        // Walks kColumns by its count, so cells must hold one entry per column.
        for (size_t c = 0; c < sizeof(kColumns) / sizeof(kColumns[0]); ++c)
        {
            DrawCell(painter, QRectF(x, y, kColumns[c].width, kRowHeight), cells[c]);
            x += kColumns[c].width;
        }
    }
}

// drawText takes the text as it stands: no markup, no mnemonics.
void SendReport::PaintTextPage(QPainter& painter, int textPage) const
{
    painter.setPen(QPen(Qt::black, 2));
    painter.setFont(CoverTemplate::BoxFont(11, false));
    painter.drawText(QRectF(kMargin, kMargin - 50, kTextWidth, 80),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("页面上识别的文字"));
    painter.setFont(CoverTemplate::BoxFont(kTextPoints, false));
    // The last page may be partial: with 60 rows, text page 1 starts at 57 and draws 3.
    const int first = textPage * TextRowsPerPage();
    const int count = std::min(TextRowsPerPage(), int(m_textRows.size()) - first);
    for (int i = 0; i < count; ++i)
    {
        const TextRow& row = m_textRows[first + i];
        // Text rows start at kTableTopOther, the same top as a continuation table.
        const QRectF cell(kMargin, kTableTopOther + kTextRowHeight * i, kTextWidth, kTextRowHeight);
        painter.drawText(cell, Qt::AlignVCenter | (row.heading ? Qt::AlignHCenter : Qt::AlignLeft),
                         row.text);
    }
}

void SendReport::PaintPage(QPainter& painter, int page) const
{
    if (page >= TablePageCount())
        PaintTextPage(painter, page - TablePageCount());
    else
    {
        if (page == 0)
            PaintHead(painter);
        const int first = FirstLineOfPage(page);
        // With no numbers the first page gets a count of 0 and draws only the heading row.
        const int count = std::min(LinesOnPage(page), int(m_lines.size()) - first);
        PaintTable(painter, first, std::max(count, 0), page == 0 ? kTableTopFirst : kTableTopOther);
    }
    painter.setFont(CoverTemplate::BoxFont(9, false));
    // Every page, table or text, gets the same page-of-total footer.
    painter.drawText(QRectF(kMargin, kTableBottom + 60, kPageWidth - 2 * kMargin, 60),
                     Qt::AlignCenter, QStringLiteral("第 %1/%2 页").arg(page + 1).arg(PageCount()));
}

bool SendReport::Print(QPagedPaintDevice* device) const
{
    // Zero margins make the drawing origin the paper's corner; the report's own margin is kMargin.
    device->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // The device's dots per tenth of a millimetre.
    painter.scale(device->logicalDpiX() / 254.0, device->logicalDpiY() / 254.0);
    for (int page = 0; page < PageCount(); ++page)
    {
        // A new page is started before every page except the first, and a refusal stops the print.
        if (page > 0 && !device->newPage())
            return false;
        PaintPage(painter, page);
    }
    return painter.end();
}

// error is written on every failing path without a null check, so callers must pass a valid
// pointer.
bool SendReport::WritePdf(const QString& path, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        *error = file.errorString();
        return false;
    }
    {
        // The writer lives in its own scope, so it is destroyed before the file is flushed and
        // committed.
        QPdfWriter writer(&file);
        writer.setResolution(kPdfDpi);
        writer.setTitle(QStringLiteral("发送报告 %1").arg(m_strSubject));
        writer.setCreator(QStringLiteral("Tessary"));
        if (!Print(&writer))
        {
            *error = QStringLiteral("报告无法生成");
            // Drops the temporary file, so any older report at path stays as it was.
            file.cancelWriting();
            return false;
        }
    }
    // QSaveFile::commit does not see a write that fails at its own last
    // flush (a full disk) and would put the cut file in place of the old one.
    if (!file.flush())
    {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // Renames the temporary file over path; only now is an older report replaced.
    if (!file.commit())
    {
        *error = file.errorString();
        return false;
    }
    return true;
}

QImage SendReport::PageImage(int page, int width) const
{
    // The height keeps A4's proportion: a width of 800 gives 1131.
    QImage image(width, int(width * kPageHeight / kPageWidth), QImage::Format_RGB32);
    // The picture is filled white first; pages paint only their text and lines.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One factor on both axes, width / 2100, so the page is never distorted.
    painter.scale(width / kPageWidth, width / kPageWidth);
    PaintPage(painter, page);
    return image;
}
