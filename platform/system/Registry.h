#pragma once

#include <QString>

// The registry keys the client writes under.
enum REG_ROOT_KEY
{
    REG_ROOT_CLASSES = 0,
    REG_ROOT_CURRENT_USER = 1,
    REG_ROOT_LOCAL_MACHINE = 2,
    REG_ROOT_USERS = 3,
};

// Our stand-in for the registry values the client writes: string values
// under named keys, kept in an INI file (the program folder's, chosen by the
// caller). The one value with an effect outside the client, the Run value
// that starts a program with the desktop, becomes an XDG autostart entry
// "<name>.desktop" in the user's autostart folder instead.
class Registry
{
public:
    // The key whose values start programs at login.
    static const char* const kRunKey; // "Software\\Microsoft\\Windows\\CurrentVersion\\Run"

    explicit Registry(const QString& iniPath) : m_iniPath(iniPath) {}

    // Sets the value; an empty value deletes it. True when the set or the
    // delete happened (deleting a value that is not there is false). A value
    // name holding a separator or control characters, or a value holding
    // line breaks, is refused: false.
    bool SetValue(REG_ROOT_KEY root, const QString& subkey, const QString& name,
                  const QString& value);
    // The value, or an empty text when there is none.
    QString Value(REG_ROOT_KEY root, const QString& subkey, const QString& name) const;

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
    static QString AutostartDir();
    static bool IsRunKey(const QString& subkey);

private:
    static QString IniKey(REG_ROOT_KEY root, const QString& subkey, const QString& name);
    bool SetRunValue(const QString& name, const QString& value);
    static QString DesktopFilePath(const QString& name);

    QString m_iniPath;
};
