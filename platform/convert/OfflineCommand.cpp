#include "OfflineCommand.h"

#include "DocumentSniffer.h"
#include "ProgramRunner.h"

#include <QFileInfo>

namespace
{
const char kUnshare[] = "/usr/bin/unshare";

std::optional<bool> g_availableForTests;

bool IsWebPage(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("htm") || suffix == QLatin1String("html") ||
           DocumentSniffer::Sniff(path) == DocumentSniffer::Content::Html;
}

// A user namespace that maps our own user (so that files keep their owners)
// and an empty network namespace: only a loopback device that is down.
std::vector<std::string> UnshareOptions()
{
    return {"--user", "--map-current-user", "--net", "--"};
}
} // namespace

bool OfflineCommand::Available()
{
    if (g_availableForTests)
        return *g_availableForTests;
    static const bool available = []
    {
        std::vector<std::string> args = UnshareOptions();
        args.push_back("/bin/true");
        return ProgramRunner::Run(kUnshare, args, 5000).Succeeded();
    }();
    return available;
}

void OfflineCommand::Wrap(std::string* program, std::vector<std::string>* args)
{
    if (!Available())
        return;
    std::vector<std::string> wrapped = UnshareOptions();
    wrapped.push_back(*program);
    wrapped.insert(wrapped.end(), args->begin(), args->end());
    *program = kUnshare;
    *args = std::move(wrapped);
}

QString OfflineCommand::RefusalOfWebPage(const QString& path)
{
    if (!IsWebPage(path) || Available())
        return QString();
    return QStringLiteral("文件“%1”是网页。本机无法让转换程序断开网络,转换网页会从网上取回它引用"
                          "的样式和图片,所以没有转换。请在浏览器中把网页打印为PDF后再添加。")
        .arg(QFileInfo(path).fileName());
}

void OfflineCommand::SetAvailableForTests(std::optional<bool> available)
{
    g_availableForTests = available;
}
