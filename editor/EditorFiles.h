#pragma once

#include <QString>

namespace EditorFiles
{
// Copies a file over another: the copy is written beside the target and
// renamed over it, so a failed copy leaves the target as it was.
bool CopyFileReplacing(const QString& from, const QString& to);
} // namespace EditorFiles
