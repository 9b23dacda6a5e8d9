#pragma once

#include <QByteArray>
#include <QString>

// The SHA-256 of a file's bytes as 64 lowercase hex digits: what a release
// statement names and what "ModuleVer.cfg" records for a file proven to be
// the release. Empty when the file cannot be read whole.
QByteArray FileSha256(const QString& path);
