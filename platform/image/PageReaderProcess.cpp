/*
 * Runs a page reader as a QProcess child and asks it for the text of one page of an image at a
 * time. Start launches it with OMP_THREAD_LIMIT=1, discards its error output and waits for a Ready
 * line. Read writes a request, reads one reply line, then the number of text bytes that reply
 * announces. ReadLine and ReadBytes wait through WaitForOutput, which waits in short slices so
 * IsStopped can cut a wait short. A timeout, an unexpected reply or an ended process goes through
 * Abandon, which drops the process so the next Read starts a new one; a Failure reply keeps it.
 */
#include "PageReaderProcess.h"

#include "PageReaderProtocol.h"

namespace
{
// How long Stop waits for the reader to end after its input is closed, and again after a kill.
constexpr int kEndWaitMs = 3000;
// How often a wait for the reader looks for a stop.
constexpr qint64 kStopCheckMs = 100;
} // namespace

PageReaderProcess::PageReaderProcess(const QString& program, const QStringList& arguments)
    : m_program(program), m_arguments(arguments)
{
}

PageReaderProcess::~PageReaderProcess()
{
    Stop();
}

bool PageReaderProcess::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 PageReaderProcess::ProcessId() const
{
    return IsRunning() ? m_process->processId() : 0;
}

bool PageReaderProcess::Start(QString* error)
{
    // A reader still running from an earlier page is reused; an ended one is cleaned up by Stop
    // before a new one starts.
    if (IsRunning())
        return true;
    Stop();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    m_process->setProcessEnvironment(environment);
    // Tesseract's notes would fill the pipe unread.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(m_program, m_arguments);
    if (!m_process->waitForStarted(m_startLimitMs))
    {
        *error = m_program + QStringLiteral(": ") + m_process->errorString();
        Stop();
        return false;
    }
    QByteArray line;
    // Without a line in time the reply is default-constructed, and unless it is Ready or Failure
    // the error says how the process ended.
    const PageReaderProtocol::Reply reply = ReadLine(m_startLimitMs, &line)
                                                ? PageReaderProtocol::ParseReply(line)
                                                : PageReaderProtocol::Reply();
    if (reply.kind == PageReaderProtocol::Reply::Ready)
        return true;
    *error = reply.kind == PageReaderProtocol::Reply::Failure
                 ? reply.reason
                 : QStringLiteral("the page reader did not start: %1").arg(EndedHow());
    Stop();
    return false;
}

PageReaderProcess::Result PageReaderProcess::Read(const QString& image, int page)
{
    QString error;
    if (!Start(&error))
        return Result{false, QString(), error};
    m_process->write(PageReaderProtocol::Request(image, page));
    // One deadline covers the whole page: the text bytes get only what the reply line left of
    // m_pageLimitMs, but at least 1 ms.
    QDeadlineTimer deadline(m_pageLimitMs);
    QByteArray line;
    if (!ReadLine(m_pageLimitMs, &line))
        return Abandon(QStringLiteral("page %1 of %2: %3").arg(page).arg(image).arg(EndedHow()));
    const PageReaderProtocol::Reply reply = PageReaderProtocol::ParseReply(line);
    // A Failure reply is about this page only: the reader is not stopped and serves the next
    // request.
    if (reply.kind == PageReaderProtocol::Reply::Failure)
        return Result{false, QString(), reply.reason};
    QByteArray text;
    // Any other reply leaves the stream out of step, so the process is dropped; only the first 80
    // bytes are quoted.
    if (reply.kind != PageReaderProtocol::Reply::Text)
        return Abandon(QStringLiteral("page %1 of %2: the page reader answered \"%3\"")
                           .arg(page)
                           .arg(image, QString::fromUtf8(line.left(80)).trimmed()));
    if (!ReadBytes(reply.length, int(qMax<qint64>(deadline.remainingTime(), 1)), &text))
        return Abandon(QStringLiteral("page %1 of %2: %3").arg(page).arg(image).arg(EndedHow()));
    return Result{true, QString::fromUtf8(text), QString()};
}

void PageReaderProcess::Stop()
{
    if (!m_process)
        return;
    // Closing its input is the reader's cue to end; one not ended within kEndWaitMs is killed and
    // given that time again.
    if (m_process->state() != QProcess::NotRunning)
    {
        // Stopped, it is not waited for: it may be in the middle of a page.
        m_process->closeWriteChannel();
        if (IsStopped() || !m_process->waitForFinished(kEndWaitMs))
        {
            m_process->kill();
            m_process->waitForFinished(kEndWaitMs);
        }
    }
    m_process.reset();
}

bool PageReaderProcess::WaitForOutput(const QDeadlineTimer& deadline)
{
    while (!IsStopped() && !deadline.hasExpired())
    {
        // Each slice lasts between 1 ms and kStopCheckMs: with 2500 ms left it waits 100 ms and
        // checks for a stop again; with 40 ms left, 40.
        if (m_process->waitForReadyRead(
                int(qBound<qint64>(1, deadline.remainingTime(), kStopCheckMs))))
            return true;
        // An ended process sends nothing more, so the wait ends now instead of running out its
        // deadline.
        if (m_process->state() != QProcess::Running)
            return false;
    }
    return false;
}

bool PageReaderProcess::ReadLine(int limitMs, QByteArray* line)
{
    QDeadlineTimer deadline(limitMs);
    // Output buffered by an earlier wait is used first; the line keeps its newline.
    while (!m_process->canReadLine())
        if (!WaitForOutput(deadline))
            return false;
    *line = m_process->readLine();
    return true;
}

bool PageReaderProcess::ReadBytes(qint64 count, int limitMs, QByteArray* bytes)
{
    QDeadlineTimer deadline(limitMs);
    // Waits until the whole announced length is buffered and takes exactly count bytes, leaving
    // any that follow.
    while (m_process->bytesAvailable() < count)
        if (!WaitForOutput(deadline))
            return false;
    *bytes = m_process->read(count);
    return true;
}

PageReaderProcess::Result PageReaderProcess::Abandon(const QString& why)
{
    // Dropping the process means the next Read starts a new reader instead of reading this page's
    // leftover output.
    Stop();
    return Result{false, QString(), why};
}

QString PageReaderProcess::EndedHow() const
{
    // Called only before Stop resets m_process; a reader still running means the wait ended by a
    // stop or the deadline, one not running by a crash or an exit.
    if (m_process->state() == QProcess::Running && IsStopped())
        return QStringLiteral("stopped: the page reader was ended");
    if (m_process->state() == QProcess::Running)
        return QStringLiteral("the page reader gave no answer in time and was ended");
    if (m_process->exitStatus() == QProcess::CrashExit)
        return QStringLiteral("the page reader crashed");
    return QStringLiteral("the page reader ended (exit code %1)").arg(m_process->exitCode());
}
