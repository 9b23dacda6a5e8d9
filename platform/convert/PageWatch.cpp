#include "PageWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// A file of more pages than this is no fax: the walk stops there.
constexpr int kMaxPages = 100000;

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

bool ReadAt(FILE* file, long offset, void* bytes, size_t size)
{
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, size, file) == size;
}

uint16_t Uint16(const unsigned char* bytes, bool little)
{
    return little ? uint16_t(bytes[0] | bytes[1] << 8) : uint16_t(bytes[0] << 8 | bytes[1]);
}

uint32_t Uint32(const unsigned char* bytes, bool little)
{
    return little ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24
                  : uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
                        uint32_t(bytes[3]);
}
} // namespace

PageWatch::PageWatch(std::function<void(int)> told, int intervalMs) : m_told(std::move(told))
{
    m_thread = std::thread([this, intervalMs] { Run(intervalMs); });
}

PageWatch::~PageWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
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
    std::unique_lock<std::mutex> lock(m_mutex);
    while (
        !m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_bStop; }))
    {
        std::vector<std::string> paths;
        for (const auto& entry : m_writing)
            paths.push_back(entry.first);
        // The files are read without the lock: Begin and Finish never wait.
        lock.unlock();
        std::vector<int> counted;
        for (const std::string& path : paths)
            counted.push_back(WrittenPages(path));
        lock.lock();
        for (size_t i = 0; i < paths.size(); ++i)
            if (auto found = m_writing.find(paths[i]); found != m_writing.end())
                found->second = std::max(found->second, counted[i]);
        const int sum = Sum();
        if (sum > m_nTold)
        {
            m_nTold = sum;
            lock.unlock();
            m_told(sum);
            lock.lock();
        }
    }
}

int PageWatch::WrittenPages(const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file.get());
    unsigned char head[8];
    if (size < 8 || !ReadAt(file.get(), 0, head, sizeof head))
        return 0;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if ((!little && !(head[0] == 'M' && head[1] == 'M')) || Uint16(head + 2, little) != 42)
        return 0;
    int pages = 0;
    long offset = long(Uint32(head + 4, little));
    while (offset >= 8 && offset + 2 <= size && pages < kMaxPages)
    {
        unsigned char count[2];
        if (!ReadAt(file.get(), offset, count, sizeof count))
            break;
        const long next = offset + 2 + 12L * Uint16(count, little);
        unsigned char link[4];
        if (next + 4 > size || !ReadAt(file.get(), next, link, sizeof link))
            break; // the directory is still being written
        ++pages;
        const long following = long(Uint32(link, little));
        if (following <= offset && following != 0)
            break; // a loop: no file Ghostscript writes
        offset = following;
    }
    return pages;
}
