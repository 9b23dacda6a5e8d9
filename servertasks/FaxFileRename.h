#pragma once

#include "GbkCodec.h"

#include <QFile>

#include <cstdio>
#include <string>

// Moves a fax image (GBK paths) to its new name in one step, replacing a
// file of that name; false when the file system refused.
inline bool RenameFaxFile(const std::string& from, const std::string& to)
{
    const QByteArray source = QFile::encodeName(GbkCodec::PathFromGbk(from));
    const QByteArray target = QFile::encodeName(GbkCodec::PathFromGbk(to));
    return std::rename(source.constData(), target.constData()) == 0;
}
