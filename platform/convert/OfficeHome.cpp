/*
 * Prepares the private home for one LibreOffice start: a ToolFolder holding its profile and
 * temporary folder, and an environment naming both. Where OfflineCommand is available, confinement
 * options make that temporary folder private. Otherwise the start goes ahead only if the instance
 * pipe is free or the user's own. A refusal comes back as a message for the user.
 */
#include "OfficeHome.h"

#include "LocalPeer.h"
#include "NativePath.h"
#include "OfficeProfile.h"
#include "OfflineCommand.h"

namespace
{
const char kKind[] = "office";
} // namespace

OfficeHome::OfficeHome() : m_folder(std::make_unique<ToolFolder>(QLatin1String(kKind))) {}

QString OfficeHome::Profile() const
{
    return m_folder->FilePath(QStringLiteral("profile"));
}

QString OfficeHome::TempFolder() const
{
    return m_folder->FilePath(QStringLiteral("tmp"));
}

bool OfficeHome::PrepareStart(const std::string& office, const QByteArray& items,
                              ProgramOptions* run, QString* refusal)
{
    const bool ownTmp = OfflineCommand::Available();
    // Without offline confinement, every start after the first replaces the folder with a new one;
    // with it, the same folder serves again.
    if (m_bStarted && !ownTmp)
        m_folder = std::make_unique<ToolFolder>(QLatin1String(kKind));
    m_bStarted = true;
    std::vector<std::string> environment;
    if (IsValid())
        environment = ToolFolder::TempEnvironment(TempFolder());
    // An invalid folder leaves the environment empty, which refuses the start just as a failed
    // profile does.
    if (environment.empty() || !OfficeProfile::Prepare(Profile(), office, items))
    {
        *refusal = QStringLiteral("无法在用户的私有文件夹中为LibreOffice建立配置和临时文件夹。");
        return false;
    }
    if (ownTmp)
    {
        run->confinement.offline = true;
        run->confinement.privateTmp = NativeFsPath(TempFolder());
    }
    else
    {
        const QString pipe = OfficeProfile::InstancePipe(Profile());
        QString why;
        // A socket at the profile's pipe owned by someone else refuses the start: the reason is
        // logged, and the user gets ForeignPipeText's message.
        if (!LocalPeer::IsOwnSocketOrFree(pipe, &why))
        {
            qWarning("LibreOffice not started: %s", qPrintable(why));
            *refusal = ForeignPipeText(pipe);
            return false;
        }
    }
    environment.push_back(OfficeProfile::Environment(Profile()));
    run->environment.insert(run->environment.end(), environment.begin(), environment.end());
    return true;
}

QString OfficeHome::ForeignPipeText(const QString& path)
{
    // An empty path leaves the quoted name out of the message.
    const QString pipe = path.isEmpty() ? QString() : QStringLiteral("“%1”").arg(path);
    return QStringLiteral("LibreOffice的通信管道%1属于本机的另一个用户,为防止文档和文件夹被他人"
                          "读取,没有启动LibreOffice转换。请告知系统管理员。")
        .arg(pipe);
}
