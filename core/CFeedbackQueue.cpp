#include "CFeedbackQueue.h"

#include "CXmlDoc.h"
#include "CXmlSettingsFile.h"
#include "Clock.h"
#include "Constants.h"
#include "StrUtil.h"
#include "WriteLog.h"

#include <cstdlib>
#include <mutex>

namespace
{
// The client's brand as every report names it.
const char* const kReportBrand = "Marovia";
const char* const kQueuePath = "Root.Feedback";
const char* const kItem = "I";
} // namespace

std::string CFeedbackQueue::MakeReportLine(uint32_t time, const std::string& account,
                                           const std::string& text)
{
    std::string line = TimeToString(time, "%y%m%d %H:%M:%S #");
    line += kReportBrand + VER_MAIN + " #" + account + " #" + text + "\r\n";
    return line;
}

void CFeedbackQueue::Save(const std::string& line)
{
    if (line.empty())
        return;
    // One read-change-write at a time, whichever thread reports.
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    CXmlDoc doc;
    // A queue that no longer reads is moved aside, not written over; the
    // line logged about it is itself a report that starts a new queue, so
    // look again before starting one.
    CXmlSettingsFile::LoadResult loaded = CXmlSettingsFile::Load(doc, m_strPath, "Root");
    if (loaded == CXmlSettingsFile::LoadResult::Fresh)
        loaded = CXmlSettingsFile::Load(doc, m_strPath, "Root");
    if (loaded == CXmlSettingsFile::LoadResult::Blocked)
        return;
    doc.XmlCreatePath(kQueuePath);
    doc.AddChildElem(kItem);
    doc.SetChildAttrib("id", int(Clock::Now()));
    doc.SetChildAttrib("cont", line);
    doc.XmlSaveFile(m_strPath);
}

int CFeedbackQueue::GetFirst(std::string& cont) const
{
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    CXmlDoc doc;
    if (!doc.XmlLoadFile(m_strPath) || !doc.XmlFindPath(kQueuePath) || !doc.FindChildElem(kItem))
        return 0;
    cont = doc.GetChildAttrib("cont");
    return std::atoi(doc.GetChildAttrib("id").c_str());
}

void CFeedbackQueue::Delete(int id)
{
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    CXmlDoc doc;
    if (!doc.XmlLoadFile(m_strPath) || !doc.XmlFindPath(kQueuePath))
        return;
    while (doc.FindChildElem(kItem))
    {
        if (std::atoi(doc.GetChildAttrib("id").c_str()) == id)
        {
            doc.RemoveChildElem();
            doc.XmlSaveFile(m_strPath);
            return;
        }
    }
}
