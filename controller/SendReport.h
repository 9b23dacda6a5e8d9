#pragma once

#include <QImage>
#include <QString>
#include <QVector>

class QPagedPaintDevice;
class QPainter;
struct FAX_INFO_SEND;

// The send report of a sent fax, as fax machines print it: the subject,
// send time and pages, one line per number with its state, reason, retries
// and time, and a reduced first page of the fax. A report of a fax still
// sending says which numbers are still open. It is A4, one page or as many
// as the numbers need; written as a PDF or sent to a printer. The store
// keeps no time per number: a number that has finished shows the time the
// fax finished.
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
    // the report has no reduced page).
    SendReport(const FAX_INFO_SEND& fax, const QString& image);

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
    int LinesOnPage(int page) const;
    int FirstLineOfPage(int page) const;

    QString m_strSubject;
    QString m_strSendTime;
    int m_nPages = 0;
    QVector<Line> m_lines;
    QImage m_thumbnail;
    uint32_t m_nFaxId = 0;
};
