#pragma once

#include "CUpdateConfig.h"

#include <QByteArray>
#include <QString>

// What the release key signs for one module of the upgrade description: its
// name, whether it is an archive, the SHA-256 of its download, and for each
// file it delivers the name, the version and the folder it goes to. The
// downloader rebuilds it from the description's own fields and the digest of
// the bytes it received, so a signed download offered under another name,
// version or folder, or other bytes under a signed name, no longer verify.
// scripts/sign-release writes the same text; the two must change together.
//
// UTF-8 lines, each ending in "\n":
//   Tessary release statement 1
//   module=<name>
//   packed=<0|1>
//   sha256=<64 lowercase hex digits>
//   then for each file, in description order:
//   file=<name>
//   version=<version>
//   folder=<folder below the program folder, '/' separators, "" for itself>
class ReleaseStatement
{
public:
    static constexpr const char* kFirstLine = "Tessary release statement 1";

    // The statement for the module as described, over a download of that
    // SHA-256 (hex). Empty, with why in problem, when a field cannot stand
    // in one: a line break or another control character would let one
    // statement read as another, and text that is not in the local code
    // page has no single form.
    static QByteArray Of(const StuUpgradeModule& module, const QByteArray& sha256Hex,
                         QString* problem = nullptr);

    // The module's files as a person reads them: "skins/blue.qss 4.2, Tessary 4.2".
    static QString FilesText(const StuUpgradeModule& module);
};
