#pragma once

#include "IdleWatch.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Ghostscripts kept running while documents come, so that a PDF does not
// wait for Ghostscript to start: its start is most of the time a short PDF
// takes. Each Ghostscript prints one PDF at a time, for one caller; callers
// side by side get one each. A Ghostscript that has printed is kept for the
// next PDF with the same options, and ended after a minute unused, after a
// failure, or after many documents.
//
// Only PDFs: they carry no program of their own, so one cannot change how a
// later document prints (PostScript documents still get a Ghostscript each).
// Every Ghostscript runs with -dSAFER and may read and write only in a
// private folder of its own (GhostscriptJobFolder), into which each document
// and its output are linked for the time of the job, and whose temporary
// folder is emptied after each job; each job runs between save and restore,
// and its end is told by a nonce, a random mark the document cannot know.
class GhostscriptServer
{
public:
    struct Job
    {
        std::string ghostscript;          // full path of gs
        std::vector<std::string> options; // device options (no output, no file)
        std::string prologue;             // PostScript run once, before the first job
        std::string pdf;                  // the document
        std::string output;               // the TIFF to write (it exists, empty)
        int timeoutMs = 120000;
        std::function<bool()> stop; // true: stop now, as at the time limit
        int firstPage = 0;          // pages firstPage to lastPage; 0: every page
        int lastPage = 0;
    };

    enum class Result
    {
        Done,        // Ghostscript printed it (the output may still hold no page)
        Failed,      // Ghostscript could not read the document
        TimedOut,    // no end in time, or stopped; that Ghostscript was ended
        Unavailable, // no Ghostscript could be started or asked: run one alone
    };

    static GhostscriptServer& Shared();

    GhostscriptServer() = default;
    ~GhostscriptServer(); // ends every Ghostscript
    GhostscriptServer(const GhostscriptServer&) = delete;
    GhostscriptServer& operator=(const GhostscriptServer&) = delete;

    Result Print(const Job& job);

    // The pages of job's PDF as Ghostscript counts them, into *pages, by a
    // Ghostscript that then serves jobs like job (job.output is not used):
    // a long PDF is counted before it is split without a start of its own.
    Result CountPages(const Job& job, int* pages);

    // Starts a Ghostscript for jobs like job (its program and options) to
    // wait for them, unless one waits already. Returns at once.
    void Prepare(const Job& job);

    // Ends the Ghostscripts that wait for work.
    void Stop();

    // text as a PostScript string: parentheses and backslashes escaped.
    static std::string PostScriptString(const std::string& text);

    // A path as Ghostscript takes it for an output file: '%' doubled
    // (Ghostscript reads it there as a page-number pattern).
    static std::string OutputName(const std::string& path);

    // How many wait for work now. For tests.
    size_t Waiting();
    // How many wait for jobs like job: each takes one without a start.
    size_t WaitingFor(const Job& job);

    // How long one may wait unused before it is ended (a minute unless set).
    void SetIdleLimit(std::chrono::milliseconds limit);

private:
    class Instance;
    std::unique_ptr<Instance> Take(const Job& job);
    void GiveBack(std::unique_ptr<Instance> instance);
    IdleWatch::Clock::time_point EndIdle(IdleWatch::Clock::time_point now,
                                         std::chrono::milliseconds limit);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Instance>> m_waiting;
    bool m_ending = false;
    // Last: its thread ends before the rest goes.
    IdleWatch m_idle{[this](IdleWatch::Clock::time_point now, std::chrono::milliseconds limit)
                     { return EndIdle(now, limit); },
                     std::chrono::minutes(1)};
};
