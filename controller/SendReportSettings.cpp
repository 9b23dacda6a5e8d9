/*
 * Reads and writes one user's send-report settings under a single config path. The mode and the
 * start time are stored as decimal text and the folder as GBK-encoded bytes. Each save bumps a
 * counter shared by the process, and readers compare it with Generation() to tell whether their
 * copy is stale.
 */
#include "SendReportSettings.h"

#include "CObjConfig.h"
#include "GbkCodec.h"

#include <QDateTime>

#include <string>

#include <atomic>

namespace
{
const char kPath[] = "Root.SendReport";
std::atomic<int> g_generation{0};
} // namespace

int SendReportSettings::Generation()
{
    return g_generation;
}

SendReportSettings SendReportSettings::Load()
{
    SendReportSettings settings;
    const std::string mode = GetConfig()->GetUserValue(kPath, "AutoSave");
    const int value = mode.empty() ? 0 : std::atoi(mode.c_str());
    // Any stored number other than 1 or 2 reads as Never, and so does text that atoi cannot parse,
    // since that gives 0.
    settings.mode = value == EveryFax || value == FailedOnly ? Mode(value) : Never;
    settings.folder = GbkCodec::PathFromGbk(GetConfig()->GetUserValue(kPath, "Folder"));
    settings.since = std::atoll(GetConfig()->GetUserValue(kPath, "Since").c_str());
    return settings;
}

void SendReportSettings::Save()
{
    // The stored mode is checked first, so since is reset only when saving moves from Never to on;
    // saving again while already on keeps the earlier start.
    if (mode != Never && Load().mode == Never)
        since = QDateTime::currentSecsSinceEpoch();
    GetConfig()->SetUserValue(kPath, "AutoSave", std::to_string(int(mode)));
    GetConfig()->SetUserValue(kPath, "Since", std::to_string(since));
    GetConfig()->SetUserValue(kPath, "Folder", GbkCodec::PathToGbk(folder));
    ++g_generation;
}
