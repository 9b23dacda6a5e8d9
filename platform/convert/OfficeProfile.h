#pragma once

#include <QString>
#include <string>

// A private LibreOffice profile made so that LibreOffice starts quickly in
// it. LibreOffice runs its graphics self-tests (3-4 s) at the first start
// after an upgrade, and a headless LibreOffice never records that it has
// started, so without help every start in a new profile is such a "first"
// one. The profile is told the version it is used with before LibreOffice
// first opens it. It also keeps LibreOffice from loading what documents
// link to (remote pictures and the like).
class OfficeProfile
{
public:
    // Writes the profile's user settings into folder (made when missing)
    // unless they are there already, for the LibreOffice whose program is
    // office (soffice, or a link to it), with the further settings items
    // (<item> elements of LibreOffice's registry) a caller needs. Where the
    // version of that LibreOffice cannot be read it starts as slowly as
    // before. False when no settings are there (they could not be written).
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
};
