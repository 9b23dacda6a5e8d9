#include "FileInstall.h"

#include "FileCopy.h"
#include "GbkCodec.h"

InstallResult InstallFile(const std::string& source, const std::string& target)
{
    switch (FileCopy::Replace(GbkCodec::PathFromGbk(source), GbkCodec::PathFromGbk(target),
                              FileCopy::Permissions::SourceWhenNew))
    {
    case FileCopy::Result::Ok:
        return InstallResult::Ok;
    case FileCopy::Result::SourceMissing:
        return InstallResult::SourceMissing;
    case FileCopy::Result::Failed:
        break;
    }
    return InstallResult::Failed;
}
