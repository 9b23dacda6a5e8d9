#include "OfficeProfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <unistd.h>

namespace
{
// Where LibreOffice keeps the settings a profile overrides.
const char kUserSettings[] = "user/registrymodifications.xcu";

// The installation's settings, relative to its program folder.
const char kInstalledSettings[] = "../share/registry/main.xcd";

// The build a profile's extensions were set up for, and where the
// installation names its own build (its program folder's "versionrc").
const char kProfileBuild[] = "user/extensions/buildid";
const char kInstalledBuild[] = "versionrc";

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

// The UNO connection LibreOffice accepts from its start, as --accept would.
const char kAcceptPath[] = "/org.openoffice.Setup/Office";
const char kAcceptName[] = "ooSetupConnectionURL";

QByteArray AcceptItem(const std::string& pipe)
{
    return QByteArrayLiteral("<item oor:path=\"") + kAcceptPath +
           QByteArrayLiteral("\"><prop oor:name=\"") + kAcceptName +
           QByteArrayLiteral("\" oor:op=\"fuse\"><value>pipe,name=") + QByteArray(pipe.c_str()) +
           QByteArrayLiteral(";urp;StarOffice.ComponentContext</value></prop></item>\n");
}

// The program folder of the LibreOffice whose program is office; empty when
// not found.
QString ProgramFolder(const std::string& office)
{
    const QString program = QFileInfo(QFile::decodeName(office.c_str())).canonicalFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).path();
}

QString SettingsPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kUserSettings));
}

// The profile's URL as LibreOffice is given it.
QString ProfileUrl(const QString& folder)
{
    return QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded());
}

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
    const QString folder = ProgramFolder(office);
    if (folder.isEmpty())
        return {};
    QFile settings(QDir(folder).filePath(QString::fromLatin1(kInstalledSettings)));
    if (!settings.open(QIODevice::ReadOnly))
        return {};
    // A few MB of XML; the version is one value in it, written as
    // <prop oor:name="ooSetupVersion"> <value>7.4</value>.
    static const QRegularExpression version(
        QStringLiteral("oor:name=\"ooSetupVersion\">\\s*<value>(\\d+\\.\\d+)</value>"));
    const QRegularExpressionMatch match = version.match(QString::fromUtf8(settings.readAll()));
    return match.hasMatch() ? match.captured(1) : QString();
}

QByteArray OfficeProfile::InstalledBuild(const std::string& office)
{
    const QString folder = ProgramFolder(office);
    QFile versions(folder.isEmpty() ? QString()
                                    : QDir(folder).filePath(QLatin1String(kInstalledBuild)));
    if (!versions.open(QIODevice::ReadOnly))
        return {};
    // An INI file: "buildid=40(Build:2)" under [Version].
    for (const QByteArray& line : versions.readAll().split('\n'))
        if (line.startsWith("buildid="))
            return line.mid(int(sizeof("buildid=") - 1)).trimmed();
    return {};
}

bool OfficeProfile::Prepare(const QString& folder, const std::string& office,
                            const QByteArray& items)
{
    const QString path = SettingsPath(folder);
    return (QFileInfo::exists(path) || WriteSettings(path, office, items)) &&
           WriteBuild(folder, office);
}

bool OfficeProfile::WriteBuild(const QString& folder, const std::string& office)
{
    const QByteArray build = InstalledBuild(office);
    if (build.isEmpty())
        return true; // it restarts once, as it always did
    QFile current(QDir(folder).filePath(QLatin1String(kProfileBuild)));
    if (current.open(QIODevice::ReadOnly) && current.readAll() == build)
        return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(current).path()))
        return false;
    QSaveFile file(current.fileName());
    return file.open(QIODevice::WriteOnly) && file.write(build) == build.size() && file.commit();
}

bool OfficeProfile::WriteSettings(const QString& path, const std::string& office,
                                  const QByteArray& items)
{
    const QString version = InstalledVersion(office);
    const QByteArray all = (version.isEmpty() ? QByteArray() : VersionItems(version)) +
                           QByteArray(kNoLinkedResources) + items;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(UserSettings(all)) >= 0 && file.commit();
}

std::string OfficeProfile::Environment(const QString& folder)
{
    return "UserInstallation=" + ProfileUrl(folder).toStdString();
}

QString OfficeProfile::InstancePipe(const QString& folder)
{
    // LibreOffice's name: the MD5 of the profile's URL in UTF-16, each byte
    // in hexadecimal without a leading zero.
    const QString url = ProfileUrl(folder);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(url.utf16()), url.size() * 2),
        QCryptographicHash::Md5);
    std::string name = "SingleOfficeIPC_";
    for (const char byte : digest)
        name += QByteArray::number(static_cast<unsigned char>(byte), 16).toStdString();
    return PipePath(name);
}

QString OfficeProfile::PipePath(const std::string& name)
{
    // LibreOffice makes its pipes in /tmp whatever TMPDIR says, in /var/tmp
    // where it cannot write /tmp.
    const char* folder = access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return QStringLiteral("%1/OSL_PIPE_%2_%3")
        .arg(QLatin1String(folder))
        .arg(getuid())
        .arg(QString::fromStdString(name));
}

bool OfficeProfile::AcceptOnPipe(const QString& folder, const std::string& name)
{
    QFile current(SettingsPath(folder));
    if (!current.open(QIODevice::ReadOnly))
        return false;
    QByteArray settings = current.readAll();
    current.close();
    // LibreOffice writes the settings back as it ends, one item a line.
    static const QRegularExpression earlier(
        QStringLiteral("<item[^\n]*\"%1\"[^\n]*</item>\n?").arg(QLatin1String(kAcceptName)));
    settings = QString::fromUtf8(settings).remove(earlier).toUtf8();
    const int end = settings.lastIndexOf("</oor:items>");
    if (end < 0)
        return false;
    settings.insert(end, AcceptItem(name));
    QSaveFile file(current.fileName());
    return file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size() &&
           file.commit();
}
