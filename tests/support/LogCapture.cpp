/*
 * Routes the hub's logging into a file in its own temporary folder and keeps feedback reports in
 * memory while it lives.
 */
#include "LogCapture.h"

#include "GbkCodec.h"
#include "WriteLog.h"

#include <QFile>

LogCapture::LogCapture()
{
    // The log takes its path in GBK, so the path is converted here and converted back whenever
    // QFile opens the file.
    m_path = GbkCodec::PathToGbk(m_dir.path() + QStringLiteral("/capture.log"));
    m_log = std::make_unique<XSimpleLog>(m_path);
    SetLogHost(this);
}

LogCapture::~LogCapture()
{
    SetLogHost(nullptr);
}

bool LogCapture::HasReport(const char* utf8) const
{
    return CountReports(utf8) > 0;
}

int LogCapture::CountReports(const char* utf8) const
{
    // The UTF-8 text is converted to GBK to match the stored reports; a report counts once however
    // often it contains the text.
    const std::string wanted = GbkCodec::FromUnicode(QString::fromUtf8(utf8));
    int count = 0;
    for (const std::string& report : m_reports)
        if (report.find(wanted) != std::string::npos)
            ++count;
    return count;
}

QStringList LogCapture::Lines() const
{
    QFile file(GbkCodec::PathFromGbk(m_path));
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& raw : file.readAll().split('\n'))
    {
        QByteArray line = raw.trimmed();
        const int stamp = line.indexOf("] ");
        if (line.isEmpty() || stamp < 0)
            continue;
        lines.append(GbkCodec::ToUnicode(line.mid(stamp + 2)));
    }
    return lines;
}

void LogCapture::Clear()
{
    m_reports.clear();
    m_log = std::make_unique<XSimpleLog>(m_path);
    QFile::remove(GbkCodec::PathFromGbk(m_path));
}
