#include "PageTextReaderProcess.h"

#include "PageTextReaderProtocol.h"

namespace
{
constexpr int kEndWaitMs = 3000;
// How often a wait for the reader looks for a stop.
constexpr qint64 kStopCheckMs = 100;
} // namespace

PageTextReaderProcess::PageTextReaderProcess(const QString& program, const QStringList& arguments)
    : m_program(program), m_arguments(arguments)
{
}

PageTextReaderProcess::~PageTextReaderProcess()
{
    Stop();
}

bool PageTextReaderProcess::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 PageTextReaderProcess::ProcessId() const
{
    return IsRunning() ? m_process->processId() : 0;
}

bool PageTextReaderProcess::Start(QString* error)
{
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
    const PageTextReaderProtocol::Reply reply = ReadLine(m_startLimitMs, &line)
                                                ? PageTextReaderProtocol::ParseReply(line)
                                                : PageTextReaderProtocol::Reply();
    if (reply.kind == PageTextReaderProtocol::Reply::Ready)
        return true;
    *error = reply.kind == PageTextReaderProtocol::Reply::Failure
                 ? reply.reason
                 : QStringLiteral("the page reader did not start: %1").arg(EndedHow());
    Stop();
    return false;
}

PageTextReaderProcess::Result PageTextReaderProcess::Read(const QString& image, int page)
{
    QString error;
    if (!Start(&error))
        return Result{false, QString(), error};
    m_process->write(PageTextReaderProtocol::Request(image, page));
    QDeadlineTimer deadline(m_pageLimitMs);
    QByteArray line;
    if (!ReadLine(m_pageLimitMs, &line))
        return Abandon(QStringLiteral("page %1 of %2: %3").arg(page).arg(image).arg(EndedHow()));
    const PageTextReaderProtocol::Reply reply = PageTextReaderProtocol::ParseReply(line);
    if (reply.kind == PageTextReaderProtocol::Reply::Failure)
        return Result{false, QString(), reply.reason};
    QByteArray text;
    if (reply.kind != PageTextReaderProtocol::Reply::Text)
        return Abandon(QStringLiteral("page %1 of %2: the page reader answered \"%3\"")
                           .arg(page)
                           .arg(image, QString::fromUtf8(line.left(80)).trimmed()));
    if (!ReadBytes(reply.length, int(qMax<qint64>(deadline.remainingTime(), 1)), &text))
        return Abandon(QStringLiteral("page %1 of %2: %3").arg(page).arg(image).arg(EndedHow()));
    return Result{true, QString::fromUtf8(text), QString()};
}

void PageTextReaderProcess::Stop()
{
    if (!m_process)
        return;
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

bool PageTextReaderProcess::WaitForOutput(const QDeadlineTimer& deadline)
{
    while (!IsStopped() && !deadline.hasExpired())
    {
        if (m_process->waitForReadyRead(
                int(qBound<qint64>(1, deadline.remainingTime(), kStopCheckMs))))
            return true;
        if (m_process->state() != QProcess::Running)
            return false;
    }
    return false;
}

bool PageTextReaderProcess::ReadLine(int limitMs, QByteArray* line)
{
    QDeadlineTimer deadline(limitMs);
    while (!m_process->canReadLine())
        if (!WaitForOutput(deadline))
            return false;
    *line = m_process->readLine();
    return true;
}

bool PageTextReaderProcess::ReadBytes(qint64 count, int limitMs, QByteArray* bytes)
{
    QDeadlineTimer deadline(limitMs);
    while (m_process->bytesAvailable() < count)
        if (!WaitForOutput(deadline))
            return false;
    *bytes = m_process->read(count);
    return true;
}

PageTextReaderProcess::Result PageTextReaderProcess::Abandon(const QString& why)
{
    Stop();
    return Result{false, QString(), why};
}

QString PageTextReaderProcess::EndedHow() const
{
    if (m_process->state() == QProcess::Running && IsStopped())
        return QStringLiteral("stopped: the page reader was ended");
    if (m_process->state() == QProcess::Running)
        return QStringLiteral("the page reader gave no answer in time and was ended");
    if (m_process->exitStatus() == QProcess::CrashExit)
        return QStringLiteral("the page reader crashed");
    return QStringLiteral("the page reader ended (exit code %1)").arg(m_process->exitCode());
}
