/*
 * Stores string values, addressed by root, subkey and name, in the INI file at m_iniPath. Values
 * under the Run key are the exception: each becomes a desktop entry in the autostart folder, with
 * the value as its Exec line. SetValue and Value both check the name with IsPlainName and then
 * route by IsRunKey. KeyPath normalises the separators, so the slash and backslash forms of a
 * subkey reach the same INI key, "<root>/<subkey>/<name>". An empty value means delete.
 */
#include "Registry.h"

#include "PrivateFileMode.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>

const char* const Registry::kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

namespace
{
// Any root value outside the enum falls back to the current user.
const char* RootName(REG_ROOT_KEY root)
{
    switch (root)
    {
    case REG_ROOT_CLASSES:
        return "HKEY_CLASSES_ROOT";
    case REG_ROOT_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case REG_ROOT_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case REG_ROOT_USERS:
        return "HKEY_USERS";
    }
    return "HKEY_CURRENT_USER";
}

// Catches any C0 control or DEL, which keeps line breaks out of INI values and out of the desktop
// entry's lines.
bool HasControl(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// A value name becomes an INI key or a file name: it may not leave either.
bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !HasControl(name);
}

// The desktop entry's Exec line reserves '%' (field codes) and '\\'.
QString EscapeExec(QString value)
{
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// Reverses EscapeExec: a doubled backslash or percent becomes one, so "a%%b" reads back as "a%b".
// A single one is kept as it is.
QString UnescapeExec(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i)
    {
        const QChar c = value[i];
        if ((c == QLatin1Char('\\') || c == QLatin1Char('%')) && i + 1 < value.size() &&
            value[i + 1] == c)
            ++i;
        out += c;
    }
    return out;
}

// Uses the first Exec= line only. A missing or unreadable file, or one with no Exec line, gives
// empty text.
QString ReadExec(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return UnescapeExec(QString::fromUtf8(line.mid(5)));
    return QString();
}

// Drops empty parts and joins the rest with '/', so "\Software\\Foo\" becomes "Software/Foo".
// Leading, trailing or doubled separators therefore never change the key.
QString KeyPath(const QString& subkey)
{
    QStringList parts = QString(subkey)
                            .replace(QLatin1Char('\\'), QLatin1Char('/'))
                            .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}
} // namespace

bool Registry::IsRunKey(const QString& subkey)
{
    // The comparison ignores case, so a lower-case spelling of the Run key also counts as it.
    return KeyPath(subkey).compare(KeyPath(QString::fromLatin1(kRunKey)), Qt::CaseInsensitive) == 0;
}

QString Registry::AutostartDir()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString Registry::IniKey(REG_ROOT_KEY root, const QString& subkey, const QString& name)
{
    return QString::fromLatin1(RootName(root)) + QLatin1Char('/') + KeyPath(subkey) +
           QLatin1Char('/') + name;
}

QString Registry::DesktopFilePath(const QString& name)
{
    return AutostartDir() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

bool Registry::SetValue(REG_ROOT_KEY root, const QString& subkey, const QString& name,
                        const QString& value)
{
    // A subkey that is empty or made only of separators is refused before anything is written.
    if (KeyPath(subkey).isEmpty() || !IsPlainName(name) || HasControl(value))
        return false;
    // Run values go to the autostart folder whatever the root is, and never to the INI file.
    if (IsRunKey(subkey))
        return SetRunValue(name, value);
    if (!PrivateFileMode::PrepareSettings(m_iniPath))
        return false;
    QSettings ini(m_iniPath, QSettings::IniFormat);
    const QString key = IniKey(root, subkey, name);
    if (value.isEmpty())
    {
        // Deleting a key that is not there reports false, as the header promises.
        if (!ini.contains(key))
            return false;
        ini.remove(key);
    }
    else
    {
        ini.setValue(key, value);
    }
    // Writing now lets status() report whether the write failed.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString Registry::Value(REG_ROOT_KEY root, const QString& subkey, const QString& name) const
{
    if (!IsPlainName(name))
        return QString();
    if (IsRunKey(subkey))
        return ReadExec(DesktopFilePath(name));
    QSettings ini(m_iniPath, QSettings::IniFormat);
    return ini.value(IniKey(root, subkey, name)).toString();
}

bool Registry::SetRunValue(const QString& name, const QString& value)
{
    const QString path = DesktopFilePath(name);
    // Reports false when there is no entry file to delete.
    if (value.isEmpty())
        return QFile::exists(path) && QFile::remove(path);
    if (!QDir().mkpath(AutostartDir()))
        return false;
    // The value is the command line to run, as the Run value holds it.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, and commit replaces the target, so an interrupted
    // write leaves the old entry in place.
    if (!PrivateFileMode::Open(file))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << name << "\n"
        << "Exec=" << EscapeExec(value) << "\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // The stream must be flushed before commit, or text still in its buffer would not reach the
    // file.
    out.flush();
    return file.commit();
}
