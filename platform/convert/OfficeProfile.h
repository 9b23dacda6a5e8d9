#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// A private LibreOffice profile made so that LibreOffice starts quickly in
// it, and once. LibreOffice runs its graphics self-tests (3-4 s) at the
// first start after an upgrade, and a headless LibreOffice never records
// that it has started, so without help every start in a new profile is such
// a "first" one. On a profile whose extensions were set up for no build or
// another one it sets them up and starts itself again, which leaves the
// name of its single-instance pipe free for whoever takes it first. The
// profile is told the version and the build it is used with before
// LibreOffice first opens it. It also keeps LibreOffice from loading what
// documents link to (remote pictures and the like).
class OfficeProfile
{
public:
    // Writes the profile's user settings into folder (made when missing)
    // unless they are there already, for the LibreOffice whose program is
    // office (soffice, or a link to it), with the further settings items
    // (<item> elements of LibreOffice's registry) a caller needs, and the
    // build of that LibreOffice wherever it is not the profile's. Where the
    // version or build of that LibreOffice cannot be read it starts as
    // slowly as before. False when the settings or the build could not be
    // written.
    static bool Prepare(const QString& folder, const std::string& office,
                        const QByteArray& items = QByteArray());

    // The environment entry that makes LibreOffice use folder as its
    // profile. Never an argument: LibreOffice names its single-instance pipe
    // after the profile's path, and every user can read a command line.
    static std::string Environment(const QString& folder);

    // Where LibreOffice makes (or, when it is there, connects to and hands
    // its arguments) the single-instance pipe of the profile at folder.
    static QString InstancePipe(const QString& folder);

    // Where LibreOffice makes the UNO pipe of that name.
    static QString PipePath(const std::string& name);

    // Has the LibreOffice of the profile at folder (prepared) accept UNO
    // connections on the pipe name: a setting of the profile, so that the
    // name stands in no command line. Replaces the name of an earlier start.
    // False when the settings could not be written.
    static bool AcceptOnPipe(const QString& folder, const std::string& name);

    // The version LibreOffice's own settings give ("7.4"), read from the
    // installation the program belongs to; empty when not found.
    static QString InstalledVersion(const std::string& office);

    // The build of that installation as it names it ("40(Build:2)"); empty
    // when not found.
    static QByteArray InstalledBuild(const std::string& office);

private:
    static bool WriteSettings(const QString& path, const std::string& office,
                              const QByteArray& items);
    static bool WriteBuild(const QString& folder, const std::string& office);
};
