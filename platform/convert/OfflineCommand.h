#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

// Runs a converting tool cut off from the network where the system lets a
// user make a network namespace of their own (unshare, from util-linux): a
// document that names a remote picture, style sheet or link then makes no
// connection at all. Where it cannot, the tool runs as it is, and only its
// own settings keep it offline (OfficeProfile); those do not stop a web
// page's style sheets, so web pages are then not opened at all.
class OfflineCommand
{
public:
    // Rewrites program and args into the command that runs them offline.
    static void Wrap(std::string* program, std::vector<std::string>* args);

    // Whether tools run offline here (asked once per run).
    static bool Available();

    // Why the document at path (a file-system path) is not opened here: a
    // web page (by its name or its content) where tools cannot run offline.
    // Empty when it may be opened.
    static QString RefusalOfWebPage(const QString& path);

    // For tests: what Available answers from now on (unset: the system's
    // answer).
    static void SetAvailableForTests(std::optional<bool> available);
};
