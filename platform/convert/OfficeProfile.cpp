#include "OfficeProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace
{
// Where LibreOffice keeps the settings a profile overrides.
const char kUserSettings[] = "user/registrymodifications.xcu";

// The installation's settings, relative to its program folder.
const char kInstalledSettings[] = "../share/registry/main.xcd";

QByteArray UserSettings(const QByteArray& items)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                             "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n") +
           items + QByteArrayLiteral("</oor:items>\n");
}

// Documents come from outside: a picture or other resource a document links
// to (an HTML <img> on a web server, a linked picture in an office document)
// is not loaded, so converting makes no request anywhere.
const char kNoLinkedResources[] =
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
    "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop>"
    "</item>\n";

QByteArray VersionItems(const QString& version)
{
    return QByteArrayLiteral("<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                             "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>") +
           version.toUtf8() +
           QByteArrayLiteral("</value></prop></item>\n"
                             "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop "
                             "oor:name=\"FirstRun\" oor:op=\"fuse\"><value>false</value></prop>"
                             "</item>\n");
}
} // namespace

QString OfficeProfile::InstalledVersion(const std::string& office)
{
    const QString program = QFileInfo(QFile::decodeName(office.c_str())).canonicalFilePath();
    if (program.isEmpty())
        return {};
    QFile settings(QFileInfo(program).dir().filePath(QString::fromLatin1(kInstalledSettings)));
    if (!settings.open(QIODevice::ReadOnly))
        return {};
    // A few MB of XML; the version is one value in it, written as
    // <prop oor:name="ooSetupVersion"> <value>7.4</value>.
    static const QRegularExpression version(
        QStringLiteral("oor:name=\"ooSetupVersion\">\\s*<value>(\\d+\\.\\d+)</value>"));
    const QRegularExpressionMatch match = version.match(QString::fromUtf8(settings.readAll()));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool OfficeProfile::Prepare(const QString& folder, const std::string& office,
                            const QByteArray& items)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(kUserSettings));
    if (QFileInfo::exists(path))
        return true;
    const QString version = InstalledVersion(office);
    const QByteArray all = (version.isEmpty() ? QByteArray() : VersionItems(version)) +
                           QByteArray(kNoLinkedResources) + items;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(UserSettings(all)) >= 0 && file.commit();
}

std::string OfficeProfile::Argument(const QString& folder)
{
    return "-env:UserInstallation=" + QUrl::fromLocalFile(folder).toString().toStdString();
}
