#pragma once

#include "LoopThread.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

// Counts the pages of fax TIFFs while Ghostscripts write them, for a
// progress that moves inside one long document: a thread of its own looks
// at the files a few times a second and tells the sum whenever it grew.
// Ghostscript writes a page's directory once the page is done, so the pages
// counted are pages finished. Files are named (local code page) as they are
// begun and finished; a finished file's pages stay in the sum.
class PageWatch
{
public:
    // told(pages) comes from the watching thread.
    explicit PageWatch(std::function<void(int pages)> told, int intervalMs = 200);
    // Stops the thread, telling (on the caller's thread) the pages finished
    // since its last look; nothing is told afterwards.
    ~PageWatch();

    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    void Begin(const std::string& path);
    void Finish(const std::string& path, int pages);

    // The pages a TIFF being written holds so far, as the fax image reader
    // counts them (FaxImageFile::CountWrittenPages).
    static int WrittenPages(const std::string& path);

private:
    void Run(int intervalMs);
    int Sum();

    std::function<void(int)> m_told;
    std::mutex m_mutex;
    std::map<std::string, int> m_writing; // path, pages seen
    int m_nFinished = 0;
    int m_nTold = 0;
    LoopThread m_thread{"page watch"};
};
