#include "GhostscriptServer.h"

#include "ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A Ghostscript is started afresh now and then, whatever a document left.
constexpr int kJobsPerGhostscript = 100;

// How often a waiting caller asks whether it should stop.
constexpr int kStopCheckMs = 20;

// Ghostscript's output is read only for the end mark; warnings before it
// are dropped beyond this.
constexpr size_t kKeptOutput = 64 * 1024;

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::string Nonce()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[40];
    std::snprintf(text, sizeof(text), "end-%016llx%016llx",
                  static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text;
}

bool SendAll(int fd, const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();)
    {
        const ssize_t done = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        sent += size_t(done);
    }
    return true;
}
} // namespace

// One Ghostscript reading jobs from a socket, with its private folder.
class GhostscriptServer::Instance
{
public:
    static std::unique_ptr<Instance> Start(const Job& job)
    {
        std::unique_ptr<Instance> instance(new Instance(Key(job)));
        if (!instance->m_folder.isValid())
            return nullptr;
        const std::string folder = Native(instance->m_folder.path()) + '/';
        std::vector<std::string> args = job.options;
        // Jobs come one a line, each run as soon as its line is in (given
        // as a file, standard input would be read ahead of what it runs).
        args.insert(args.end(),
                    {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "--permit-file-read=" + folder,
                     "--permit-file-write=" + folder, "-sOutputFile=" + instance->Idle(), "-c",
                     "/jobline 65535 string def { (%stdin) (r) file jobline readline "
                     "{ cvx exec } { pop exit } ifelse } loop"});
        int channel[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
            return nullptr;
        instance->m_pid = ProgramRunner::Start(job.ghostscript, args, channel[1], channel[1]);
        close(channel[1]);
        instance->m_channel = channel[0];
        if (instance->m_pid <= 0)
            return nullptr;
        return instance;
    }

    ~Instance()
    {
        if (m_channel >= 0)
            close(m_channel); // end of its input: it ends by itself
        if (m_pid > 0)
        {
            if (m_broken)
                kill(-m_pid, SIGKILL);
            ProgramRunner::Finish(m_pid, 2000);
        }
    }

    static std::string Key(const Job& job)
    {
        std::string key = job.ghostscript;
        for (const std::string& option : job.options)
            key += '\n' + option;
        return key;
    }

    bool Serves(const Job& job) const { return !m_broken && m_key == Key(job); }
    bool Usable() const { return !m_broken && m_jobs < kJobsPerGhostscript; }

    Result Print(const Job& job)
    {
        ++m_jobs;
        const QString document = m_folder.filePath(QStringLiteral("document.pdf"));
        const QString output = m_folder.filePath(QStringLiteral("output.tif"));
        const bool linked =
            QFile::link(QFileInfo(QFile::decodeName(job.pdf.c_str())).absoluteFilePath(),
                        document) &&
            QFile::link(QFileInfo(QFile::decodeName(job.output.c_str())).absoluteFilePath(),
                        output);
        Result result = Result::Unavailable;
        if (linked)
            result = Ask(job, Native(document), Native(output));
        QFile::remove(document);
        QFile::remove(output);
        if (result != Result::Done)
            m_broken = true; // whatever the failure left, the next job gets a fresh one
        return result;
    }

    std::chrono::steady_clock::time_point lastUse;

private:
    explicit Instance(std::string key)
        : m_key(std::move(key)), m_folder(QDir::tempPath() + QStringLiteral("/gs-XXXXXX"))
    {
    }

    std::string Idle() const { return Native(m_folder.filePath(QStringLiteral("idle.tif"))); }

    // The job between save and restore, read as a PDF whatever it holds
    // (never run as a PostScript program); then the output is closed by
    // turning to the idle file, and the mark says how it went. An error
    // leaves its operands above the save object: they are dropped first, or
    // restore would fail and end this Ghostscript.
    Result Ask(const Job& job, const std::string& document, const std::string& output)
    {
        const std::string mark = Nonce();
        const std::string request =
            "save { << /OutputFile " + PostScriptString(output, true) + " >> setpagedevice " +
            PostScriptString(document) +
            " (r) file runpdf } stopped count 2 sub { exch pop } repeat exch restore"
            " << /OutputFile " +
            PostScriptString(Idle(), true) + " >> setpagedevice (\\n" + mark +
            " ) print { (failed) } { (done) } ifelse print " + "(\\n) print flush\n";
        if (!SendAll(m_channel, request))
            return Result::Unavailable;
        return AwaitMark(job, "\n" + mark + " ");
    }

    Result AwaitMark(const Job& job, const std::string& mark)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(job.timeoutMs);
        std::string output;
        for (;;)
        {
            const size_t at = output.find(mark);
            if (at != std::string::npos && output.find('\n', at + mark.size()) != std::string::npos)
                return output.compare(at + mark.size(), 4, "done") == 0 ? Result::Done
                                                                        : Result::Failed;
            if ((job.stop && job.stop()) || std::chrono::steady_clock::now() >= deadline)
                return Result::TimedOut;
            pollfd wait = {m_channel, POLLIN, 0};
            const int ready = poll(&wait, 1, kStopCheckMs);
            if (ready < 0 && errno != EINTR)
                return Result::Unavailable;
            if (ready <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = recv(m_channel, buffer, sizeof(buffer), 0);
            if (got == 0 || (got < 0 && errno != EINTR))
                return Result::Unavailable; // it ended: the caller runs one alone
            if (got > 0)
                output.append(buffer, size_t(got));
            if (output.size() > kKeptOutput)
                output.erase(0, output.size() - mark.size() - 16);
        }
    }

    std::string m_key;
    QTemporaryDir m_folder;
    pid_t m_pid = -1;
    int m_channel = -1;
    int m_jobs = 0;
    bool m_broken = false;
};

std::string GhostscriptServer::PostScriptString(const std::string& text, bool forOutput)
{
    std::string quoted = "(";
    for (char c : text)
    {
        if (c == '(' || c == ')' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (forOutput && c == '%')
            quoted += '%';
    }
    return quoted + ")";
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
    m_changed.notify_all();
    if (m_idleWatch.joinable())
        m_idleWatch.join();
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
        if (!m_idleWatch.joinable())
            m_idleWatch = std::thread([this] { WatchIdle(); });
    }
    m_changed.notify_all();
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

void GhostscriptServer::SetIdleLimit(std::chrono::milliseconds limit)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idleLimit = limit;
    }
    m_changed.notify_all();
}

// Ends the Ghostscripts unused for the idle limit; they are ended outside
// the lock, so callers never wait for that.
void GhostscriptServer::WatchIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_ending)
    {
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Instance>> ended;
        auto next = now + m_idleLimit;
        for (auto it = m_waiting.begin(); it != m_waiting.end();)
        {
            const auto due = (*it)->lastUse + m_idleLimit;
            if (due <= now)
            {
                ended.push_back(std::move(*it));
                it = m_waiting.erase(it);
                continue;
            }
            next = std::min(next, due);
            ++it;
        }
        if (!ended.empty())
        {
            lock.unlock();
            ended.clear();
            lock.lock();
            continue;
        }
        m_changed.wait_until(lock, next);
    }
}
