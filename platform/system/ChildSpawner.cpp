#include "ChildSpawner.h"

#include "LoopThread.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char kTmp[] = "/tmp/";

// The entry of /tmp ("/tmp/NAME") that a path the program is given leads
// through, for each such path in text: a path at its start, after '=' (an
// environment entry) or after "file://" (a URL). Empty names are skipped.
void AddTmpEntries(const std::string& text, std::vector<std::string>* entries)
{
    const size_t length = sizeof(kTmp) - 1;
    for (size_t at = text.find(kTmp); at != std::string::npos; at = text.find(kTmp, at + 1))
    {
        const bool starts =
            at == 0 || text[at - 1] == '=' || (at >= 7 && text.compare(at - 7, 7, "file://") == 0);
        const size_t end = std::min(text.find('/', at + length), text.size());
        if (!starts || end == at + length)
            continue;
        const std::string entry = text.substr(0, end).substr(at);
        if (std::find(entries->begin(), entries->end(), entry) == entries->end())
            entries->push_back(entry);
    }
}

// An entry of our /tmp that a confined child sees as we do, though its /tmp
// is another folder: opened by the child before it mounts that folder (the
// descriptor leads to the entry whatever is mounted later) and mounted over
// the same name in its /tmp.
struct KeptTmpEntry
{
    std::string path; // "/tmp/NAME"
    bool folder = false;
    // "/proc/self/fd/N", written by the child into room made for it.
    std::string source = std::string(32, '\0');
};

// number as decimal digits at out, which has room: no snprintf, which is not
// safe in a child of a threaded process.
void WriteNumber(int number, char* out)
{
    char digits[16];
    int count = 0;
    do
        digits[count++] = char('0' + number % 10);
    while ((number /= 10) > 0);
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
}

// The plan as the child reads it: plain pointers into memory made before
// the child exists, and the pipes it reports on.
struct Prepared
{
    explicit Prepared(const ChildSpawner::Plan& plan) : plan(plan)
    {
        if (plan.confined && !plan.privateTmp.empty())
            KeepTmpEntries();
        for (const std::string& argument : plan.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string& entry : plan.environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        uidMap = std::to_string(geteuid()) + ' ' + std::to_string(geteuid()) + " 1\n";
        gidMap = std::to_string(getegid()) + ' ' + std::to_string(getegid()) + " 1\n";
        // A child inherits the scheduling of the thread that makes it, which
        // is not the caller's: a worker's tools run as lowered as the worker.
        errno = 0;
        nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        if (errno != 0)
            nice = 0;
        policy = sched_getscheduler(0);
        sched_getparam(0, &schedule);
    }

    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // The paths in /tmp the program is given (its file, its arguments, its
    // environment) still lead where they lead for us.
    void KeepTmpEntries()
    {
        std::vector<std::string> paths;
        AddTmpEntries(plan.program, &paths);
        for (const std::string& text : plan.arguments)
            AddTmpEntries(text, &paths);
        for (const std::string& text : plan.environment)
            AddTmpEntries(text, &paths);
        for (const std::string& path : paths)
        {
            struct stat info;
            if (stat(path.c_str(), &info) != 0)
                continue;
            KeptTmpEntry entry;
            entry.path = path;
            entry.folder = S_ISDIR(info.st_mode);
            keptTmp.push_back(std::move(entry));
        }
    }

    const ChildSpawner::Plan& plan;
    std::vector<KeptTmpEntry> keptTmp;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string uidMap;
    std::string gidMap;
    int nice = 0;
    int policy = SCHED_OTHER;
    sched_param schedule{};
    int report = -1;        // the child writes its errno here when it cannot run the program
    int lifeline = -1;      // read end of a pipe only we write to: hung up once we are gone
    int lifelineWrite = -1; // the child's copy of its write end
};

bool WriteWhole(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

// In the child, before anything else: a handler of ours must not run in it
// (its memory is a copy of ours, taken while other threads held locks).
// Signals stay blocked until the program runs.
void DefaultHandlers()
{
    for (int number = 1; number < _NSIG; ++number)
    {
        struct sigaction action;
        if (sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN ||
            action.sa_handler == SIG_DFL)
            continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
}

// The private folder over /tmp, and over it again the entries of our /tmp
// the program is given. A bind mount takes its source from this mount
// namespace: the entries are opened here, before /tmp is covered.
bool MountPrivateTmp(Prepared& prepared)
{
    for (KeptTmpEntry& entry : prepared.keptTmp)
    {
        const int fd = open(entry.path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0)
            return false;
        memcpy(&entry.source[0], "/proc/self/fd/", 14);
        WriteNumber(fd, &entry.source[14]);
    }
    if (mount(prepared.plan.privateTmp.c_str(), "/tmp", nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    for (const KeptTmpEntry& entry : prepared.keptTmp)
    {
        // The name in the private /tmp to mount the entry over.
        const int made = entry.folder
                             ? mkdir(entry.path.c_str(), 0700)
                             : open(entry.path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (made < 0 && errno != EEXIST)
            return false;
        if (!entry.folder && made >= 0)
            close(made);
        if (mount(entry.source.c_str(), entry.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) !=
            0)
            return false;
    }
    return true;
}

// The namespaces exist already (made with the child): our user mapped to
// itself, so files keep their owners, and the private /tmp put in place,
// seen by this child alone.
bool Confine(Prepared& prepared)
{
    // Writing the group map needs setgroups denied first (an unprivileged
    // user); root may map without it, and old kernels lack the file.
    WriteWhole("/proc/self/setgroups", "deny");
    if (!WriteWhole("/proc/self/uid_map", prepared.uidMap) ||
        !WriteWhole("/proc/self/gid_map", prepared.gidMap))
        return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return prepared.plan.privateTmp.empty() || MountPrivateTmp(prepared);
}

// The caller's scheduling; a thread that may not raise a child's priority
// leaves it lower.
void TakeCallersScheduling(const Prepared& prepared)
{
    if (prepared.policy >= 0 && sched_getscheduler(0) != prepared.policy)
        sched_setscheduler(0, prepared.policy, &prepared.schedule);
    setpriority(PRIO_PROCESS, 0, prepared.nice);
}

// Whether we died before the child could ask to die with us.
bool StarterGone(const Prepared& prepared)
{
    close(prepared.lifelineWrite);
    pollfd hangUp = {prepared.lifeline, POLLIN, 0};
    return poll(&hangUp, 1, 0) == 1 && (hangUp.revents & (POLLHUP | POLLERR)) != 0;
}

bool SetStreams(const Prepared& prepared)
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    for (int stream = 0; stream < 3; ++stream)
    {
        const int from = prepared.plan.streams[stream];
        if (from == ChildSpawner::kOurs)
            continue;
        const int source = from == ChildSpawner::kNull ? null : from;
        // dup2 onto itself would keep the close-on-exec flag.
        if (source == stream ? fcntl(stream, F_SETFD, 0) != 0 : dup2(source, stream) < 0)
            return false;
    }
    if (null > 2)
        close(null);
    return true;
}

[[noreturn]] void FailInChild(const Prepared& prepared, int error)
{
    [[maybe_unused]] const ssize_t ignored = write(prepared.report, &error, sizeof error);
    _exit(127);
}

int ChildMain(void* argument)
{
    // The child's own copy of our memory: it may write to it.
    Prepared& prepared = *static_cast<Prepared*>(argument);
    DefaultHandlers();
    TakeCallersScheduling(prepared);
    if (prepared.plan.confined && !Confine(prepared))
        FailInChild(prepared, errno);
    if (setpgid(0, 0) != 0)
        FailInChild(prepared, errno);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        FailInChild(prepared, errno);
    if (StarterGone(prepared))
        FailInChild(prepared, ESRCH);
    if (!SetStreams(prepared))
        FailInChild(prepared, errno);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(prepared.plan.program.c_str(), prepared.argv.data(), prepared.envp.data());
    FailInChild(prepared, errno);
}

// The thread that makes every child, kept until the process ends (never
// joined: it dies with the process, and its children with it). It takes no
// signals, so none reaches a child before the child has set its own. Made
// when the program is loaded, by its first thread: threads take their
// priority from the thread that makes them, and a child's may be lowered,
// never raised.
class SpawnThread
{
public:
    static SpawnThread& Instance()
    {
        // Never destroyed: children must not die with a static destructor.
        // A copy of us made by fork has no such thread: it makes its own.
        static SpawnThread* thread = nullptr;
        if (thread == nullptr || thread->m_owner != getpid())
            thread = new SpawnThread;
        return *thread;
    }

    int Spawn(const ChildSpawner::Plan& plan, pid_t* pid)
    {
        Prepared prepared(plan);
        Request request{&prepared};
        std::unique_lock<std::mutex> lock(m_mutex);
        m_turns.wait(lock, [this] { return m_request == nullptr; });
        m_request = &request;
        m_turns.notify_all();
        m_turns.wait(lock, [&request] { return request.done; });
        *pid = request.pid;
        return request.error;
    }

    pid_t Reap(pid_t pid, int* status, int options)
    {
        // A wait that blocks does so without the lock; the reaping itself
        // and the leaving of the set happen together.
        if ((options & WNOHANG) == 0)
        {
            siginfo_t info;
            while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR)
            {
            }
        }
        std::lock_guard<std::mutex> lock(m_childrenMutex);
        pid_t done = 0;
        do
            done = waitpid(pid, status, options | WNOHANG);
        while (done < 0 && errno == EINTR);
        if (done == pid || (done < 0 && errno == ECHILD))
            m_children.erase(pid);
        return done;
    }

    void EndAll()
    {
        std::lock_guard<std::mutex> lock(m_childrenMutex);
        m_ending = true;
        for (const pid_t child : m_children)
            kill(-child, SIGKILL);
    }

private:
    struct Request
    {
        Prepared* prepared;
        pid_t pid = -1;
        int error = 0;
        bool done = false;
    };

    SpawnThread()
    {
        if (pipe2(m_lifeline, O_CLOEXEC) != 0)
            m_lifeline[0] = m_lifeline[1] = -1;
        m_thread.Start([this] { Serve(); });
        m_thread.Release();
    }

    void Serve()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_turns.wait(lock, [this] { return m_request != nullptr && !m_request->done; });
            Make(*m_request);
            m_request->done = true;
            m_request = nullptr;
            m_turns.notify_all();
        }
    }

    void Make(Request& request)
    {
        Prepared& prepared = *request.prepared;
        int report[2];
        if (m_lifeline[0] < 0 || pipe2(report, O_CLOEXEC) != 0)
        {
            request.error = m_lifeline[0] < 0 ? EMFILE : errno;
            return;
        }
        prepared.report = report[1];
        prepared.lifeline = m_lifeline[0];
        prepared.lifelineWrite = m_lifeline[1];
        int flags = CLONE_VFORK | SIGCHLD;
        if (prepared.plan.confined)
            flags |= CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID |
                     (prepared.plan.offline ? CLONE_NEWNET : 0);
        {
            // Under the lock: EndAll either sees the child or stops its start.
            std::lock_guard<std::mutex> children(m_childrenMutex);
            if (m_ending)
                request.error = ECANCELED;
            else
            {
                // Not sharing our memory: the child works on a copy, as after
                // fork, and we wait (CLONE_VFORK) until it runs the program.
                request.pid = clone(ChildMain, m_stack.get() + kStackBytes, flags, &prepared);
                if (request.pid > 0)
                    m_children.insert(request.pid);
                else
                    request.error = errno;
            }
        }
        close(report[1]);
        int error = 0;
        ssize_t got = 0;
        do
            got = read(report[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        close(report[0]);
        if (request.pid > 0 && got == sizeof error)
        {
            int status = 0;
            Reap(request.pid, &status, 0);
            request.pid = -1;
            request.error = error != 0 ? error : ECHILD;
        }
    }

    static constexpr size_t kStackBytes = 64 * 1024;

    const pid_t m_owner = getpid();
    std::mutex m_mutex;
    std::condition_variable m_turns;
    Request* m_request = nullptr;
    std::unique_ptr<char[]> m_stack{new char[kStackBytes]};
    int m_lifeline[2] = {-1, -1};

    std::mutex m_childrenMutex;
    std::set<pid_t> m_children; // started and not yet reaped
    bool m_ending = false;
    LoopThread m_thread{"child spawner"};
};
[[maybe_unused]] const bool g_spawnThreadMade = (SpawnThread::Instance(), true);
} // namespace

int ChildSpawner::Spawn(const Plan& plan, pid_t* pid)
{
    *pid = -1;
    return SpawnThread::Instance().Spawn(plan, pid);
}

pid_t ChildSpawner::Reap(pid_t pid, int* status, int options)
{
    return SpawnThread::Instance().Reap(pid, status, options);
}

void ChildSpawner::EndAll()
{
    SpawnThread::Instance().EndAll();
}

bool ChildSpawner::CanConfine()
{
    static const bool can = []
    {
        Plan plan;
        plan.program = "/bin/true";
        plan.arguments = {plan.program};
        plan.confined = true;
        plan.offline = true;
        plan.privateTmp = "/tmp"; // a bind mount like any other
        pid_t pid = -1;
        if (Spawn(plan, &pid) != 0)
            return false;
        int status = 0;
        Reap(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return can;
}
