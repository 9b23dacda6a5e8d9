#include "DemoSession.h"

#include "AppDir.h"
#include "Constants.h"
#include "GbkCodec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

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
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.closeWriteChannel();
    if (!m_server.waitForFinished(kEndWaitMs))
    {
        m_server.kill();
        m_server.waitForFinished(kEndWaitMs);
    }
}

bool DemoSession::Start(const QString& folder, QString* error)
{
    const QString program = GbkCodec::PathFromGbk(GetAppDir()) + kServerProgram;
    m_log.setFileName(folder + kServerProgram + QStringLiteral(".log"));
    m_log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Its standard input stays an open pipe of ours: when this client ends,
    // however it ends, the kernel closes it and the server ends too.
    m_server.start(program, {QStringLiteral("--seed"), folder, QStringLiteral("--with-parent"),
                             QStringLiteral("0")});
    if (!m_server.waitForStarted(kStartWaitMs))
    {
        *error = program + QStringLiteral(": ") + m_server.errorString();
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
    QDeadlineTimer deadline(kStartWaitMs);
    QByteArray said;
    while (!deadline.hasExpired())
    {
        while (m_server.canReadLine())
        {
            const QByteArray line = m_server.readLine();
            said += line;
            m_log.write(line);
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(line));
            if (match.hasMatch())
                return quint16(match.captured(1).toUInt());
        }
        if (m_server.state() == QProcess::NotRunning)
            break;
        m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    said += m_server.readAll();
    *error = QString::fromLocal8Bit(said).trimmed();
    if (error->isEmpty())
        *error = QStringLiteral("no port named");
    return 0;
}

// What the server says from now on goes to its log beside the demo's data.
void DemoSession::KeepLog()
{
    QObject::connect(&m_server, &QProcess::readyRead, [this]
                     {
                         m_log.write(m_server.readAll());
                         m_log.flush();
                     });
}
