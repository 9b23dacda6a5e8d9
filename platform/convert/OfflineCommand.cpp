/*
 * Tells whether tools can run without network, using ProgramRunner's confinement or a test
 * override, and refuses web pages when they cannot, since converting one would fetch what it
 * references.
 */
#include "OfflineCommand.h"

#include "DocumentSniffer.h"
#include "ProgramRunner.h"

#include <QFileInfo>

namespace
{
// When set, overrides the real check; empty leaves ProgramRunner to decide.
std::optional<bool> g_availableForTests;

bool IsWebPage(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Either test is enough, so a renamed page with HTML content is still caught.
    return suffix == QLatin1String("htm") || suffix == QLatin1String("html") ||
           DocumentSniffer::Sniff(path) == DocumentSniffer::Content::Html;
}
} // namespace

bool OfflineCommand::Available()
{
    if (g_availableForTests)
        return *g_availableForTests;
    return ProgramRunner::CanConfine();
}

QString OfflineCommand::RefusalOfWebPage(const QString& path)
{
    // Empty means no refusal: not a web page, or it can be converted offline.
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
