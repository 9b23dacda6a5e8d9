/*
 * A thread of its own polls the files begun and not yet finished, counting each file's written
 * pages without the lock and keeping the highest count seen per file. Finish moves a file's pages
 * into a running total. The callback is told the sum only when it has grown past the last value
 * told.
 */
#include "PageWatch.h"

#include "FaxImageFile.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <vector>

PageWatch::PageWatch(std::function<void(int)> told, int intervalMs) : m_told(std::move(told))
{
    m_thread.Start([this, intervalMs] { Run(intervalMs); });
}

PageWatch::~PageWatch()
{
    // Ended first, so Sum reads the map alone and no telling from the thread follows this one.
    m_thread.End();
    // The last pages, finished between two looks, are told too.
    if (Sum() > m_nTold)
        m_told(Sum());
}

void PageWatch::Begin(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writing.emplace(path, 0);
}

void PageWatch::Finish(const std::string& path, int pages)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writing.erase(path);
    m_nFinished += pages > 0 ? pages : 0;
}

int PageWatch::Sum()
{
    int sum = m_nFinished;
    for (const auto& [path, pages] : m_writing)
        sum += pages;
    return sum;
}

void PageWatch::Run(int intervalMs)
{
    while (!m_thread.SleepFor(std::chrono::milliseconds(intervalMs)))
    {
        std::vector<std::string> paths;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& entry : m_writing)
                paths.push_back(entry.first);
        }
        // The files are read without the lock: Begin and Finish never wait.
        std::vector<int> counted;
        for (const std::string& path : paths)
            counted.push_back(WrittenPages(path));
        std::unique_lock<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < paths.size(); ++i)
            if (auto found = m_writing.find(paths[i]); found != m_writing.end())
                found->second = std::max(found->second, counted[i]);
        const int sum = Sum();
        if (sum > m_nTold)
        {
            m_nTold = sum;
            // Unlocked before telling, so the callback may call Begin or Finish without
            // deadlocking.
            lock.unlock();
            m_told(sum);
        }
    }
}

int PageWatch::WrittenPages(const std::string& path)
{
    return FaxImageFile::CountWrittenPages(QFile::decodeName(path.c_str()));
}
