#pragma once

#include <QString>

// A client's folder of its own for the demo account (the folder that
// `tessary --demo` keeps its data and settings in), as a user who has logged
// in before would have it: the account saved in the login dialog, with the
// digest of this run's password as the client saves it, and an address book
// with contacts. What is there already stays, but for the saved password.
class DemoClientFolder
{
public:
    // Fills folder; the contacts added, or -1 with the reason in error.
    static int Seed(const QString& folder, const QByteArray& password, QString* error);
    // Where the demo server keeps the next fax id for the client of this
    // folder (FakeFaxDemo::KeepIdsIn): ids go on across the server's runs.
    static QString NextFaxIdFile(const QString& folder);
};
