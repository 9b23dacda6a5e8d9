#include "OfficeHome.h"

#include "LocalPeer.h"
#include "OfficeProfile.h"

OfficeHome::OfficeHome() : m_folder(QStringLiteral("office")) {}

QString OfficeHome::Profile() const
{
    return m_folder.FilePath(QStringLiteral("profile"));
}

std::vector<std::string> OfficeHome::Environment(const std::string& office, const QByteArray& items,
                                                 QString* refusal)
{
    std::vector<std::string> environment;
    if (IsValid())
        environment = ToolFolder::TempEnvironment(m_folder.FilePath(QStringLiteral("tmp")));
    if (environment.empty() || !OfficeProfile::Prepare(Profile(), office, items))
    {
        *refusal = QStringLiteral("无法在用户的私有文件夹中为LibreOffice建立配置和临时文件夹。");
        return {};
    }
    const QString pipe = OfficeProfile::InstancePipe(Profile());
    QString why;
    if (!LocalPeer::IsOwnSocketOrFree(pipe, &why))
    {
        qWarning("LibreOffice not started: %s", qPrintable(why));
        *refusal = ForeignPipeText(pipe);
        return {};
    }
    environment.push_back(OfficeProfile::Environment(Profile()));
    return environment;
}

QString OfficeHome::ForeignPipeText(const QString& path)
{
    const QString pipe = path.isEmpty() ? QString() : QStringLiteral("“%1”").arg(path);
    return QStringLiteral("LibreOffice的通信管道%1属于本机的另一个用户,为防止文档和文件夹被他人"
                          "读取,没有启动LibreOffice转换。请告知系统管理员。")
        .arg(pipe);
}
