#include "GhostscriptServer.h"


#include "GhostscriptJobFolder.h"
#include "KeptProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
// A Ghostscript is started afresh now and then, whatever a document left.
constexpr int kJobsPerGhostscript = 100;

// Ghostscript's output is read only for the nonce that ends a job; warnings
// before it are dropped beyond this.
constexpr size_t kKeptOutput = 64 * 1024;

// The nonce that ends a job's answer: random, so a document cannot print it
// ahead of its end.
std::string Nonce()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[40];
    std::snprintf(text, sizeof(text), "end-%016llx%016llx",
                  static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text;
}
} // namespace

// One Ghostscript reading jobs from a socket, with its private folder.
class GhostscriptServer::Instance
{
public:
    static std::unique_ptr<Instance> Start(const Job& job)
    {
        std::unique_ptr<Instance> instance(new Instance(Key(job)));
        if (!instance->m_folder.IsValid())
            return nullptr;
        std::vector<std::string> args = job.options;
        const std::vector<std::string> confined = instance->m_folder.Options();
        args.insert(args.end(), confined.begin(), confined.end());
        // Jobs come one a line, each run as soon as its line is in (given
        // as a file, standard input would be read ahead of what it runs).
        args.insert(args.end(), {"-q", "-dNOPAUSE", "-dBATCH",
                                 "-sOutputFile=" + OutputName(instance->Idle()), "-c",
                                 job.prologue +
                                     " /jobline 65535 string def { (%stdin) (r) file jobline "
                                     "readline { cvx exec } { pop exit } ifelse } loop"});
        if (!instance->m_process.Start(job.ghostscript, args, instance->m_folder.Environment()))
            return nullptr;
        return instance;
    }

    ~Instance()
    {
        if (m_broken)
            m_process.Kill(); // ends by itself otherwise: its input is closed
    }

    static std::string Key(const Job& job)
    {
        std::string key = job.ghostscript;
        for (const std::string& option : job.options)
            key += '\n' + option;
        key += '\n' + job.prologue;
        return key;
    }

    bool Serves(const Job& job) const { return !m_broken && m_key == Key(job); }
    bool Usable() const { return !m_broken && m_jobs < kJobsPerGhostscript; }

    Result Print(const Job& job)
    {
        return Run(job, job.output,
                   [&job](const std::string& document, const std::string& output)
                   {
                       return "<< /OutputFile " + PostScriptString(OutputName(output)) +
                              " >> setpagedevice " + PageRange(job) +
                              PostScriptString(document) + " (r) file runpdf";
                   });
    }

    // The count is the answer's last line before the nonce.
    Result CountPages(const Job& job, int* pages)
    {
        std::string answer;
        const Result result = Run(
            job, std::string(),
            [](const std::string& document, const std::string&) {
                return PostScriptString(document) +
                       " (r) file runpdfbegin pdfpagecount = runpdfend";
            },
            &answer);
        const size_t last = answer.find_last_not_of('\n');
        const size_t line = last == std::string::npos ? 0 : answer.rfind('\n', last);
        const int counted = last == std::string::npos
                                ? 0
                                : std::atoi(answer.c_str() + (line == std::string::npos ? 0 : line + 1));
        *pages = result == Result::Done ? std::max(0, counted) : 0;
        return result;
    }

    std::chrono::steady_clock::time_point lastUse;

private:
    explicit Instance(std::string key) : m_key(std::move(key)) {}

    std::string Idle() const { return m_folder.Idle(); }

    // The job between save and restore, read as a PDF whatever it holds
    // (never run as a PostScript program); then the output is closed by
    // turning to the idle file, and the nonce says how it went. An error
    // leaves its operands above the save object: they are dropped first, or
    // restore would fail and end this Ghostscript.
    // One job with its files linked in: the work the request asks for.
    template <class Request>
    Result Run(const Job& job, const std::string& output, Request request,
               std::string* before = nullptr)
    {
        ++m_jobs;
        Result result = Result::Unavailable;
        if (m_folder.Link(job.pdf, output))
            result = Ask(job, request(m_folder.Document(), m_folder.Output()), before);
        m_folder.Clear();
        if (result != Result::Done)
            m_broken = true; // whatever the failure left, the next job gets a fresh one
        return result;
    }

    // work: PostScript that reads the document. *before: what Ghostscript
    // printed ahead of its answer.
    Result Ask(const Job& job, const std::string& work, std::string* before)
    {
        const std::string nonce = Nonce();
        const std::string request =
            "save { " + work +
            " } stopped count 2 sub { exch pop } repeat exch restore"
            " << /OutputFile " +
            PostScriptString(OutputName(Idle())) + " >> setpagedevice (\\n" + nonce +
            " ) print { (failed) } { (done) } ifelse print " + "(\\n) print flush\n";
        if (!m_process.Send(request))
            return Result::Unavailable;
        const std::string mark = "\n" + nonce + " ";
        std::string answer;
        const auto complete = [&mark](const std::string& received)
        {
            const size_t at = received.find(mark);
            return at != std::string::npos &&
                   received.find('\n', at + mark.size()) != std::string::npos;
        };
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(job.timeoutMs);
        switch (m_process.Await(&answer, complete, deadline, job.stop, kKeptOutput))
        {
        case KeptProcess::Wait::Answered:
            break;
        case KeptProcess::Wait::TimedOut:
            return Result::TimedOut;
        case KeptProcess::Wait::Ended:
            return Result::Unavailable; // it ended: the caller runs one alone
        }
        if (before)
            *before = answer.substr(0, answer.find(mark) + 1);
        return answer.compare(answer.find(mark) + mark.size(), 4, "done") == 0 ? Result::Done
                                                                               : Result::Failed;
    }

    // The job's pages, as -dFirstPage and -dLastPage would give them; gone
    // with the job's save.
    static std::string PageRange(const Job& job)
    {
        if (job.firstPage <= 0)
            return std::string();
        return "/FirstPage " + std::to_string(job.firstPage) + " def /LastPage " +
               std::to_string(std::max(job.firstPage, job.lastPage)) + " def ";
    }

    std::string m_key;
    GhostscriptJobFolder m_folder;
    KeptProcess m_process;
    int m_jobs = 0;
    bool m_broken = false;
};

std::string GhostscriptServer::PostScriptString(const std::string& text)
{
    std::string quoted = "(";
    for (char c : text)
    {
        if (c == '(' || c == ')' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + ")";
}

std::string GhostscriptServer::OutputName(const std::string& path)
{
    std::string escaped;
    for (char c : path)
    {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

GhostscriptServer& GhostscriptServer::Shared()
{
    static GhostscriptServer server;
    return server;
}

GhostscriptServer::~GhostscriptServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_idle.End();
    m_waiting.clear();
}

GhostscriptServer::Result GhostscriptServer::Print(const Job& job)
{
    std::unique_ptr<Instance> instance = Take(job);
    if (!instance)
        return Result::Unavailable;
    const Result result = instance->Print(job);
    if (result == Result::Done)
        GiveBack(std::move(instance));
    return result;
}

GhostscriptServer::Result GhostscriptServer::CountPages(const Job& job, int* pages)
{
    *pages = 0;
    std::unique_ptr<Instance> instance = Take(job);
    if (!instance)
        return Result::Unavailable;
    const Result result = instance->CountPages(job, pages);
    if (result == Result::Done)
        GiveBack(std::move(instance));
    return result;
}

void GhostscriptServer::Prepare(const Job& job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::unique_ptr<Instance>& waiting : m_waiting)
            if (waiting->Serves(job))
                return;
    }
    if (std::unique_ptr<Instance> started = Instance::Start(job))
        GiveBack(std::move(started));
}

std::unique_ptr<GhostscriptServer::Instance> GhostscriptServer::Take(const Job& job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
            if ((*it)->Serves(job))
            {
                std::unique_ptr<Instance> instance = std::move(*it);
                m_waiting.erase(it);
                return instance;
            }
    }
    return Instance::Start(job);
}

void GhostscriptServer::GiveBack(std::unique_ptr<Instance> instance)
{
    if (!instance->Usable())
        return; // ended here, outside the lock
    instance->lastUse = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ending)
            return;
        m_waiting.push_back(std::move(instance));
    }
    m_idle.Poke();
}

void GhostscriptServer::Stop()
{
    std::vector<std::unique_ptr<Instance>> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ended.swap(m_waiting);
    }
}

size_t GhostscriptServer::Waiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.size();
}

size_t GhostscriptServer::WaitingFor(const Job& job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return size_t(std::count_if(m_waiting.begin(), m_waiting.end(),
                                [&job](const std::unique_ptr<Instance>& waiting)
                                { return waiting->Serves(job); }));
}

void GhostscriptServer::SetIdleLimit(std::chrono::milliseconds limit)
{
    m_idle.SetLimit(limit);
}

// Ends the Ghostscripts unused for the idle limit; they are ended outside
// the lock, so callers never wait for that.
IdleWatch::Clock::time_point GhostscriptServer::EndIdle(IdleWatch::Clock::time_point now,
                                                        std::chrono::milliseconds limit)
{
    std::vector<std::unique_ptr<Instance>> ended;
    auto next = IdleWatch::Clock::time_point::max();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_waiting.begin(); it != m_waiting.end();)
        {
            const auto due = (*it)->lastUse + limit;
            if (due <= now)
            {
                ended.push_back(std::move(*it));
                it = m_waiting.erase(it);
                continue;
            }
            next = std::min(next, due);
            ++it;
        }
    }
    return next;
}
