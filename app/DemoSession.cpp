#include "DemoSession.h"

#include "AppDir.h"
#include "Constants.h"
#include "GbkCodec.h"
#include "LocalPeer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <sys/socket.h>

namespace
{
const QString kServerProgram = QStringLiteral("tessary-demo-server");
// A loaded machine (or a sanitizer build) may take its time to start it.
constexpr int kStartWaitMs = 60000;
constexpr int kEndWaitMs = 10000;
} // namespace

const QString DemoSession::kOption = QStringLiteral("--demo");

bool DemoSession::Requested(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.at(1) == kOption;
}

QString DemoSession::PrepareFolder(QString* error)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
    {
        *error = QStringLiteral("no data folder (HOME is not set)");
        return QString();
    }
    const QString parent = QDir(base).filePath(QStringLiteral("tessary"));
    const QString folder = parent + QStringLiteral("/demo");
    if (!LocalPeer::CheckParents(folder, error))
        return QString();
    const QFileDevice::Permissions own =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // A real client's folder stays as it is; one made here is as private
    // as the client makes it.
    if (!QFileInfo::exists(parent) && QDir().mkpath(parent))
        QFile::setPermissions(parent, own);
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, own))
    {
        *error = QStringLiteral("cannot make ") + folder;
        return QString();
    }
    return folder + QLatin1Char('/');
}

DemoSession::~DemoSession()
{
    m_output.reset();
    // Its standard input closes with our end of the channel: it ends by itself.
    m_server.Finish(kEndWaitMs);
}

bool DemoSession::Start(const QString& folder, QString* error)
{
    const QString program = GbkCodec::PathFromGbk(GetAppDir()) + kServerProgram;
    m_log.setFileName(folder + kServerProgram + QStringLiteral(".log"));
    m_log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Its standard input is our end of the channel: when this client ends,
    // however it ends, the kernel closes it and the server ends too. The
    // account's password is made by the server for this run and saved in
    // the demo's private folder, where the login dialog finds it.
    if (!m_server.Start(QFile::encodeName(program).toStdString(),
                        {"--seed", QFile::encodeName(folder).toStdString(), "--with-parent", "0"},
                        {}, KeptProcess::Errors::WithOutput))
    {
        *error = program + QStringLiteral(": the program cannot be started");
        return false;
    }
    const quint16 port = ReadPort(error);
    if (port == 0)
        return false;
    KeepLog();
    QFile ip(folder + QString::fromLatin1(FILE_SERVER_ADDRESS));
    if (!ip.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        ip.write("127.0.0.1:" + QByteArray::number(port) + "\n") < 0 || !ip.flush())
    {
        *error = QStringLiteral("cannot write ") + ip.fileName();
        return false;
    }
    return true;
}

quint16 DemoSession::ReadPort(QString* error)
{
    static const QRegularExpression listening(QStringLiteral(" on 127\\.0\\.0\\.1:(\\d+),"));
    const auto deadline = KeptProcess::Clock::now() + std::chrono::milliseconds(kStartWaitMs);
    const auto hasLine = [](const std::string& got) { return got.find('\n') != std::string::npos; };
    std::string received;
    QByteArray said;
    while (m_server.Await(&received, hasLine, deadline) == KeptProcess::Wait::Answered)
    {
        const size_t end = received.find('\n') + 1;
        const QByteArray line = QByteArray::fromStdString(received.substr(0, end));
        received.erase(0, end);
        said += line;
        m_log.write(line);
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(line));
        if (match.hasMatch())
        {
            m_log.write(QByteArray::fromStdString(received));
            return quint16(match.captured(1).toUInt());
        }
    }
    said += QByteArray::fromStdString(received);
    *error = QString::fromLocal8Bit(said).trimmed();
    if (error->isEmpty())
        *error = QStringLiteral("no port named");
    return 0;
}

// What the server says from now on goes to its log beside the demo's data.
void DemoSession::KeepLog()
{
    m_output = std::make_unique<QSocketNotifier>(m_server.Channel(), QSocketNotifier::Read);
    QObject::connect(m_output.get(), &QSocketNotifier::activated,
                     [this]
                     {
                         char buffer[4096];
                         const ssize_t got =
                             recv(m_server.Channel(), buffer, sizeof buffer, MSG_DONTWAIT);
                         if (got > 0)
                         {
                             m_log.write(buffer, got);
                             m_log.flush();
                         }
                         else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                             m_output->setEnabled(false);
                     });
}
