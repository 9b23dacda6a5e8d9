#pragma once

#include "FaxSearchIndex.h"

#include <QImage>
#include <QString>
#include <QVector>

class QPagedPaintDevice;
class QPainter;
class CObjFaxInfoDB;
struct FAX_INFO_SEND;

// The send report of a sent fax, as fax machines print it: the subject,
// send time and pages, one line per number with its state, reason, retries
// and time, and a reduced first page of the fax. A report of a fax still
// sending says which numbers are still open. It is A4, one page or as many
// as the numbers need; written as a PDF or sent to a printer. The store
// keeps no time per number: a number that has finished shows the time the
// fax finished. When text has been read off the fax's pages, pages of
// their text follow the table, page by page, drawn as plain text (nothing in
// it is taken as markup); a page not read yet says so.
class SendReport
{
public:
    // One number's line.
    struct Line
    {
        QString number;
        QString state;
        QString reason;
        int retries = 0;
        QString time;
        bool open = false; // waiting or sending still
        bool failed = false;
    };

    // The report of the fax; image is its fax image (empty or unreadable:
    // the report has no reduced page); pageTexts the text read off its
    // pages (none read: the report has no text pages).
    SendReport(const FAX_INFO_SEND& fax, const QString& image,
               const std::vector<FaxSearchIndex::PageText>& pageTexts = {});
    // The report of a fax of the store, with its image and page texts.
    static SendReport Of(CObjFaxInfoDB& store, const FAX_INFO_SEND& fax);

    int PageCount() const;
    int OpenCount() const;
    int FailedCount() const;
    const QVector<Line>& Lines() const { return m_lines; }
    // The reduced first page as drawn on the report; null without one.
    const QImage& Thumbnail() const { return m_thumbnail; }

    // Writes the PDF through a temporary file renamed over path: false with
    // error set when it could not be written (an older file stays).
    bool WritePdf(const QString& path, QString* error) const;
    // Draws every page on a printer or other paged device.
    bool Print(QPagedPaintDevice* device) const;
    // One page as a picture, for the report window; width in pixels.
    QImage PageImage(int page, int width) const;

    // "发送报告_<id>.pdf"
    static QString FileName(const FAX_INFO_SEND& fax);

private:
    void PaintPage(QPainter& painter, int page) const;
    void PaintHead(QPainter& painter) const;
    void PaintTable(QPainter& painter, int first, int count, double top) const;
    void PaintTextPage(QPainter& painter, int textPage) const;
    int LinesOnPage(int page) const;
    int FirstLineOfPage(int page) const;
    int TablePageCount() const;
    int TextPageCount() const;

    // One line of the text pages, wrapped to the page's width.
    struct TextRow
    {
        QString text;
        bool heading = false;
    };
    static QVector<TextRow> TextRowsOf(const std::vector<FaxSearchIndex::PageText>& pages);

    QString m_strSubject;
    QString m_strSendTime;
    int m_nPages = 0;
    QVector<Line> m_lines;
    QImage m_thumbnail;
    QVector<TextRow> m_textRows;
    uint32_t m_nFaxId = 0;
};
