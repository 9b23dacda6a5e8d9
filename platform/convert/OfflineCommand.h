#pragma once

#include <QString>
#include <optional>

// Whether converting tools run confined here: cut off from the network, in a
// /tmp of their own (ProgramRunner's Confinement), where the system lets a
// user make namespaces of their own. A document that names a remote
// picture, style sheet or link then makes no connection at all. Where it
// cannot, the tool runs as it is, and only its own settings keep it offline
// (OfficeProfile); those do not stop a web page's style sheets, so web pages
// are then not opened at all.
class OfflineCommand
{
public:
    // Whether tools run confined here (asked once per run).
    static bool Available();

    // Why the document at path (a file-system path) is not opened here: a
    // web page (by its name or its content) where tools cannot run offline.
    // Empty when it may be opened.
    static QString RefusalOfWebPage(const QString& path);

    // For tests: what Available answers from now on (unset: the system's
    // answer).
    static void SetAvailableForTests(std::optional<bool> available);
};
