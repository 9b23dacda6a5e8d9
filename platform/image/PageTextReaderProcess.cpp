/*
 * Runs a page reader as a KeptProcess and asks it, over a line-based protocol, for the text of one
 * page of an image at a time. Start refuses an existing program file that TrustedProgram does not
 * accept, launches it with OMP_THREAD_LIMIT=1 and waits for a Ready line; Read sends a request,
 * reads a reply line, then the text bytes the reply announces. Output collects in m_received,
 * shared by ReadLine and ReadBytes, which take from its front and leave the rest for the next
 * read. A late or ended reader is finished and dropped through EndAfter or Abandon, so the next
 * Read starts a new one; a Failure reply keeps it.
 */
#include "PageTextReaderProcess.h"

#include "Deadline.h"
#include "PageTextReaderProtocol.h"
#include "TrustedProgram.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace
{
// How long Finish is given for the reader to end.
constexpr int kEndWaitMs = 3000;

// KeptProcess::Start takes std::string arguments, so each is put in the local 8-bit file-name
// encoding.
std::vector<std::string> ToStrings(const QStringList& texts)
{
    std::vector<std::string> strings;
    for (const QString& text : texts)
        strings.push_back(QFile::encodeName(text).toStdString());
    return strings;
}

// An absolute time on KeptProcess's clock, the form Await takes.
KeptProcess::Clock::time_point DeadlineIn(int ms)
{
    return KeptProcess::Clock::now() + std::chrono::milliseconds(ms);
}
} // namespace

PageTextReaderProcess::PageTextReaderProcess(const QString& program, const QStringList& arguments)
    : m_program(program), m_arguments(arguments)
{
}

PageTextReaderProcess::~PageTextReaderProcess()
{
    Stop();
}

// Not const: a reader found no longer running is forgotten and dropped here, so Start makes a new
// one.
bool PageTextReaderProcess::IsRunning()
{
    if (!m_reader)
        return false;
    if (m_reader->IsRunning())
        return true;
    m_reader->Forget();
    m_reader.reset();
    return false;
}

qint64 PageTextReaderProcess::ProcessId() const
{
    // 0 when no reader is held; unlike IsRunning, this does not check that the held reader still
    // runs.
    return m_reader ? m_reader->Pid() : 0;
}

bool PageTextReaderProcess::Start(QString* error)
{
    if (IsRunning())
        return true;
    Stop();
    // Another user who could change the reader would read every fax with it.
    if (QFileInfo::exists(m_program) && !TrustedProgram::IsTrusted(m_program))
    {
        *error = m_program + QStringLiteral(": not run: another user may change it or its folder");
        return false;
    }
    m_reader = std::make_unique<KeptProcess>();
    // Bytes left from an earlier reader must not be read as this reader's replies.
    m_received.clear();
    if (!m_reader->Start(QFile::encodeName(m_program).toStdString(), ToStrings(m_arguments),
                         {"OMP_THREAD_LIMIT=1"}))
    {
        *error = m_program + QStringLiteral(": the program cannot be started");
        m_reader.reset();
        return false;
    }
    std::string line;
    const Gap gap = ReadLine(kStartLimitMs, &line);
    const PageTextReaderProtocol::Reply reply =
        gap == Gap::None ? PageTextReaderProtocol::ParseReply(QByteArray::fromStdString(line))
                         : PageTextReaderProtocol::Reply();
    if (reply.kind == PageTextReaderProtocol::Reply::Ready)
        return true;
    if (reply.kind == PageTextReaderProtocol::Reply::Failure)
        *error = reply.reason;
    else
        *error = QStringLiteral("the page reader did not start: %1")
                     .arg(gap == Gap::None ? QStringLiteral("it answered \"%1\"")
                                                 .arg(QString::fromStdString(line).trimmed())
                                           : EndAfter(gap));
    Stop();
    return false;
}

PageTextReaderProcess::Result PageTextReaderProcess::Read(const QString& image, int page)
{
    QString error;
    if (!Start(&error))
        return Result{false, QString(), error};
    const QString which = QStringLiteral("page %1 of %2: ").arg(page).arg(image);
    // A failed send counts as an ended reader: EndAfter(Ended) finishes it without a kill and
    // reports its outcome.
    if (!m_reader->Send(PageTextReaderProtocol::Request(image, page).toStdString()))
        return Result{false, QString(), which + EndAfter(Gap::Ended)};
    // One deadline covers the whole page, reply line and text together.
    const auto deadline = DeadlineIn(m_pageLimitMs);
    std::string line;
    Gap gap = ReadLine(m_pageLimitMs, &line);
    // EndAfter has already finished and dropped the reader, so no Abandon is needed here.
    if (gap != Gap::None)
        return Result{false, QString(), which + EndAfter(gap)};
    const PageTextReaderProtocol::Reply reply =
        PageTextReaderProtocol::ParseReply(QByteArray::fromStdString(line));
    // A Failure reply is about this page only; the reader is kept for the next request.
    if (reply.kind == PageTextReaderProtocol::Reply::Failure)
        return Result{false, QString(), reply.reason};
    // Any other reply leaves the stream out of step, so the reader is dropped; only the first 80
    // bytes are quoted.
    if (reply.kind != PageTextReaderProtocol::Reply::Text)
        return Abandon(which + QStringLiteral("the page reader answered \"%1\"")
                                   .arg(QString::fromUtf8(line.substr(0, 80).c_str()).trimmed()));
    std::string text;
    // What the reply line left of the limit, at least 1 ms: a line after 9900 ms of a 10000 ms
    // limit leaves ReadBytes 100 ms.
    const int left = int(std::max<long>(1, Deadline::MillisecondsUntil(deadline)));
    gap = ReadBytes(size_t(reply.length), left, &text);
    if (gap != Gap::None)
        return Result{false, QString(), which + EndAfter(gap)};
    return Result{true, QString::fromStdString(text), QString()};
}

void PageTextReaderProcess::Stop()
{
    if (!m_reader)
        return;
    // Stopped, it is not waited for: it may be in the middle of a page.
    if (IsStopped())
        m_reader->Kill();
    // Finish then waits up to kEndWaitMs for the reader's end, killed or not.
    m_reader->Finish(kEndWaitMs);
    m_reader.reset();
    m_received.clear();
}

PageTextReaderProcess::Gap PageTextReaderProcess::ReadLine(int limitMs, std::string* line)
{
    // Await is given m_received and waits until the predicate holds of it, the deadline passes,
    // the reader ends or a stop is asked; any wait neither answered nor ended is reported as Late.
    const KeptProcess::Wait wait = m_reader->Await(
        &m_received, [](const std::string& got) { return got.find('\n') != std::string::npos; },
        DeadlineIn(limitMs), [this] { return IsStopped(); });
    if (wait != KeptProcess::Wait::Answered)
        return wait == KeptProcess::Wait::Ended ? Gap::Ended : Gap::Late;
    // The line keeps its newline and what follows stays: with "x\nab" buffered, line is "x\n" and
    // "ab" remains for the next read.
    const size_t end = m_received.find('\n') + 1;
    *line = m_received.substr(0, end);
    m_received.erase(0, end);
    return Gap::None;
}

PageTextReaderProcess::Gap PageTextReaderProcess::ReadBytes(size_t count, int limitMs,
                                                            std::string* bytes)
{
    const KeptProcess::Wait wait = m_reader->Await(
        &m_received, [count](const std::string& got) { return got.size() >= count; },
        DeadlineIn(limitMs), [this] { return IsStopped(); });
    if (wait != KeptProcess::Wait::Answered)
        return wait == KeptProcess::Wait::Ended ? Gap::Ended : Gap::Late;
    *bytes = m_received.substr(0, count);
    m_received.erase(0, count);
    return Gap::None;
}

PageTextReaderProcess::Result PageTextReaderProcess::Abandon(const QString& why)
{
    Stop();
    return Result{false, QString(), why};
}

QString PageTextReaderProcess::EndAfter(Gap gap)
{
    QString how;
    // Only a late reader is killed; an ended one is just finished to learn its outcome.
    if (gap == Gap::Late)
    {
        how = IsStopped() ? QStringLiteral("stopped: the page reader was ended")
                          : QStringLiteral("the page reader gave no answer in time and was ended");
        m_reader->Kill();
    }
    // The reader is dropped either way, so the next Start makes a new one.
    const ProgramOutcome ended = m_reader->Finish(kEndWaitMs);
    m_reader.reset();
    m_received.clear();
    if (!how.isEmpty())
        return how;
    // Without a late wait to report, the message comes from how Finish saw the reader end.
    if (ended.kind == ProgramOutcome::Crashed)
        return QStringLiteral("the page reader crashed");
    if (ended.kind == ProgramOutcome::TimedOut)
        return QStringLiteral("the page reader closed its output but did not end, and was ended");
    return QStringLiteral("the page reader ended (exit code %1)").arg(ended.exitCode);
}
