#include "CUpdateConfig.h"

#include "AppDir.h"
#include "CXmlDoc.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "ProcessList.h"
#include "ProgramRunner.h"
#include "StrUtil.h"
#include "SuitePrograms.h"
#include "VersionCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
// An integer from the leading decimal digits after an optional sign; 0 when
// the text begins with anything else. Out-of-range values stop at the limit.
int LeadingInt(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return int(negative ? -value : value);
}

// The older form is "key=value;\r\n" lines. A key counts only at the start of
// the text or of a line, and only its first occurrence is looked at.
std::string OlderFormValue(const std::string& text, const std::string& key)
{
    if (text.empty() || key.empty() || text.size() < 100)
        return std::string();
    const size_t at = text.find(key + "=");
    if (at == std::string::npos || (at != 0 && (at < 2 || text.compare(at - 2, 2, "\r\n") != 0)))
        return std::string();
    const size_t start = at + key.size() + 1;
    const size_t end = text.find(";\r\n", start);
    if (end == std::string::npos)
        return std::string();
    return text.substr(start, end - start);
}

// Backslashes of Windows paths become '/'. Done on the Unicode text, since
// 0x5C is also a valid second byte of a GBK character.
std::string WithSlashes(const std::string& gbkPath)
{
    QString path = GbkCodec::ToUnicode(gbkPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return GbkCodec::FromUnicode(path);
}

// Text that is not valid GBK could hide a separator inside a broken
// character; such names are refused whole.
bool IsValidGbk(const std::string& text, QString& unicode)
{
    unicode = GbkCodec::ToUnicode(text);
    return GbkCodec::FromUnicode(unicode) == text;
}

const char kRootParameterMaxFSend[] = "Root.Parameter.MaxFSend";
const char kRootUpgrade[] = "Root.Upgrade";
const char kLocalList[] = "root.LocalList";
// The SHA-256 of a file proven to be the release, as it waits in "Update/".
const char kDigestAttribute[] = "SHA256";

// What "ModuleVer.cfg" records of one file.
struct ListEntry
{
    std::string name;
    std::string version;
    bool installed = false;
};

std::vector<ListEntry> ReadListEntries(const std::string& path)
{
    std::vector<ListEntry> entries;
    CXmlDoc doc;
    if (!doc.XmlLoadFile(path) || !doc.XmlFindPath(kLocalList))
        return entries;
    doc.IntoElem();
    while (doc.FindElem("module"))
        entries.push_back(
            {doc.GetAttrib("N"), doc.GetAttrib("V"), doc.GetAttrib("UpFinish") == "1"});
    return entries;
}

std::string OfferedTwice(const std::string& name)
{
    return "the upgrade description offers " + name + " more than once";
}
} // namespace

CUpdateConfig::CUpdateConfig(const std::string& configPath, const std::string& moduleVerPath,
                             const std::string& baseDir)
    : m_strBaseDir(baseDir)
{
    std::string text;
    ReadWholeFile(text, configPath);
    if (text.find("<Root>") != std::string::npos)
    {
        if (!ReadXmlForm(configPath))
            return;
    }
    else
    {
        ReadOlderForm(text);
    }
    RefuseUnsafeModules();
    DropDownloadedFiles(moduleVerPath);
}

void CUpdateConfig::ReadOlderForm(const std::string& text)
{
    m_strGlobalVer = OlderFormValue(text, "ver");
    m_nCompareMode = LeadingInt(OlderFormValue(text, "grade"));
    m_strInfo = OlderFormValue(text, "tip");
    const int maxFSend = LeadingInt(OlderFormValue(text, "MaxFSend"));
    m_nMaxFSend = maxFSend == 0 ? 1 : (maxFSend == INT_MIN ? INT_MAX : std::abs(maxFSend));
    m_bHasMaxFSend = true;
    for (int number = 0;; ++number)
    {
        const std::string value = OlderFormValue(text, "patch" + std::to_string(number));
        if (value.empty())
            break;
        // Empty fields are dropped, so the later ones move forward.
        std::vector<std::string> fields;
        SplitString(value, ",", fields);
        fields.resize(5);
        StuUpgradeModule module;
        module.name = fields[0];
        module.size = LeadingInt(fields[1]);
        module.url = fields[2];
        module.isPack = LeadingInt(fields[4]) != 0;
        StuUpgradeFile file;
        file.name = module.name;
        file.ver = fields[3];
        module.files.push_back(file);
        m_modules.push_back(module);
    }
}

bool CUpdateConfig::IsPlainFileName(const std::string& name)
{
    QString text;
    return IsValidGbk(name, text) && !text.isEmpty() && !text.contains(QLatin1Char('/')) &&
           !text.contains(QLatin1Char('\\')) && !text.contains(QLatin1String(".."));
}

bool CUpdateConfig::IsFolderInside(const std::string& dir)
{
    QString text;
    if (!IsValidGbk(dir, text) || text.startsWith(QLatin1Char('/')) ||
        text.contains(QLatin1Char('\\')))
        return false;
    const QStringList steps = text.split(QLatin1Char('/'));
    return !steps.contains(QLatin1String(".."));
}

void CUpdateConfig::RefuseUnsafeModules()
{
    UpgradeModuleList kept;
    for (StuUpgradeModule& module : m_modules)
    {
        bool safe = IsPlainFileName(module.name);
        for (StuUpgradeFile& file : module.files)
        {
            file.dir = WithSlashes(file.dir);
            safe = safe && IsPlainFileName(file.name) && IsFolderInside(file.dir);
        }
        if (safe)
            kept.push_back(std::move(module));
    }
    m_modules = std::move(kept);
}

std::string CUpdateConfig::ModuleVerPath() const
{
    return m_strBaseDir + FILE_MODULE_VER;
}

bool CUpdateConfig::KillProcessByName(const std::string& name)
{
    return ProcessList::TerminateByName(GbkCodec::PathFromGbk(GetAppDir()),
                                        GbkCodec::PathFromGbk(name));
}

bool CUpdateConfig::UnlockFile(const std::string& path, const std::string& processName)
{
    KillProcessByName(processName);
    // A program below the program folder (a file with a target folder) is
    // stopped in its own folder.
    const QString folder = QFileInfo(GbkCodec::PathFromGbk(path)).absolutePath();
    const QString appDir = QDir(GbkCodec::PathFromGbk(GetAppDir())).absolutePath();
    if (folder.startsWith(appDir + QLatin1Char('/')))
        ProcessList::TerminateByName(folder, GbkCodec::PathFromGbk(processName));
    // A running program's file cannot be opened for writing; once it is, the
    // program has ended and the file can be replaced.
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        QThread::msleep(500);
        if (IsFileWritable(path))
            return true;
    }
    return false;
}

bool CUpdateConfig::RunAndWait(const std::string& program,
                               const std::vector<std::string>& arguments, int& exitCode,
                               int timeoutMs)
{
    std::vector<std::string> args;
    for (const std::string& argument : arguments)
        args.push_back(GbkCodec::PathFromGbk(argument).toStdString());
    ProgramOptions options;
    options.showOutput = true;
    const ProgramOutcome outcome =
        ProgramRunner::Run(GbkCodec::PathFromGbk(program).toStdString(), args, timeoutMs, options);
    switch (outcome.kind)
    {
    case ProgramOutcome::NotStarted:
        std::fprintf(stderr, "CreateProcess error (%d)\n", outcome.startError);
        return false;
    case ProgramOutcome::Exited:
        exitCode = outcome.exitCode;
        return true;
    case ProgramOutcome::Crashed:
    case ProgramOutcome::TimedOut:
        break;
    }
    exitCode = -1;
    return true;
}

bool CUpdateConfig::UnpackArchive(const std::string& archiver, const std::string& archive,
                                  const std::string& destination)
{
    int exitCode = -1;
    return RunAndWait(archiver, {"x", "-o+", archive, destination}, exitCode) && exitCode == 0;
}

bool CUpdateConfig::ReadXmlForm(const std::string& configPath)
{
    CXmlDoc doc;
    if (!doc.XmlLoadFile(configPath))
        return false;
    if (doc.XmlFindPath(kRootParameterMaxFSend))
    {
        m_nMaxFSend = LeadingInt(doc.GetData());
        m_bHasMaxFSend = true;
    }
    if (!doc.XmlFindPath(kRootUpgrade))
        return true;
    m_strGlobalVer = doc.GetAttrib("globalVer");
    m_nCompareMode = LeadingInt(doc.GetAttrib("compareMode"));
    m_nUpdateMode = LeadingInt(doc.GetAttrib("updateMode"));
    m_strInfo = doc.GetAttrib("info");
    m_bIsTest = doc.GetAttrib("isTest") == "1";
    doc.IntoElem();
    while (doc.FindElem("Module"))
    {
        StuUpgradeModule module;
        module.name = doc.GetAttrib("name");
        module.size = LeadingInt(doc.GetAttrib("size"));
        module.isPack = doc.GetAttrib("isPack") == "1";
        module.url = doc.GetAttrib("url");
        module.sha256 = doc.GetAttrib("sha256");
        module.signature = doc.GetAttrib("signature");
        doc.IntoElem();
        while (doc.FindElem("sonInfo"))
        {
            StuUpgradeFile file;
            file.name = doc.GetAttrib("name");
            file.size = LeadingInt(doc.GetAttrib("size"));
            file.ver = doc.GetAttrib("ver");
            file.dir = doc.GetAttrib("dir");
            file.quietUpgrade = LeadingInt(doc.GetAttrib("quietUpgrade"));
            module.files.push_back(file);
        }
        doc.OutOfElem();
        m_modules.push_back(module);
    }
    return true;
}

void CUpdateConfig::DropDownloadedFiles(const std::string& moduleVerPath)
{
    CXmlDoc doc;
    if (!doc.XmlLoadFile(moduleVerPath) || !doc.XmlFindPath(kLocalList))
        return;
    doc.IntoElem();
    while (doc.FindElem("module"))
    {
        const std::string name = doc.GetAttrib("N");
        const std::string version = doc.GetAttrib("V");
        const bool downloaded = doc.GetAttrib("Down") == "1";
        for (size_t i = 0; i < m_modules.size();)
        {
            std::vector<StuUpgradeFile>& files = m_modules[i].files;
            const auto file = std::find_if(files.begin(), files.end(),
                                           [&](const StuUpgradeFile& f) { return f.name == name; });
            if (file != files.end() && downloaded && CompareVersions(version, file->ver) >= 0)
                files.erase(file);
            if (files.empty())
                m_modules.erase(m_modules.begin() + i);
            else
                ++i;
        }
    }
}

UpgradeModuleList CUpdateConfig::GetPendingModules() const
{
    CXmlDoc doc;
    if (!doc.XmlLoadFile(ModuleVerPath()) || !doc.XmlFindPath(kLocalList))
        return UpgradeModuleList();
    StuUpgradeModule pending;
    pending.name = "upgrade";
    pending.downloaded = true;
    doc.IntoElem();
    while (doc.FindElem("module"))
    {
        if (doc.GetAttrib("UpFinish") == "1" || doc.GetAttrib("Down") != "1")
            continue;
        StuUpgradeFile file;
        file.name = doc.GetAttrib("N");
        file.ver = doc.GetAttrib("V");
        file.dir = WithSlashes(doc.GetAttrib("PackPath"));
        file.sha256 = doc.GetAttrib(kDigestAttribute);
        // The list is a local file, but what it names is copied into the
        // program folder all the same.
        if (IsPlainFileName(file.name) && IsFolderInside(file.dir))
            pending.files.push_back(file);
    }
    if (pending.files.empty())
        return UpgradeModuleList();
    return {pending};
}

std::string CUpdateConfig::OutdatedReason(const StuUpgradeModule& module) const
{
    const std::vector<ListEntry> entries = ReadListEntries(ModuleVerPath());
    for (const StuUpgradeFile& file : module.files)
    {
        // Entries are matched by name; the first one counts.
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const ListEntry& e) { return e.name == file.name; });
        const bool recorded = entry != entries.end();
        const std::string installed =
            recorded && entry->installed ? entry->version : SuitePrograms::BuiltVersion(file);
        if (!installed.empty() && CompareVersions(file.ver, installed) <= 0)
            return file.name + " " + file.ver + " is not newer than the installed " + installed;
        if (recorded && CompareVersions(file.ver, entry->version) < 0)
            return file.name + " " + file.ver + " is older than the " + entry->version +
                   " downloaded before";
    }
    return std::string();
}

std::string CUpdateConfig::OfferedTwiceReason(const UpgradeModuleList& modules)
{
    std::set<std::string> taken;
    for (const StuUpgradeModule& module : modules)
    {
        // A plain module's one file is its download itself: the same name once.
        std::set<std::string> names;
        for (const StuUpgradeFile& file : module.files)
        {
            if (!names.insert(file.name).second)
                return OfferedTwice(file.name);
        }
        names.insert(module.name);
        for (const std::string& name : names)
        {
            if (!taken.insert(name).second)
                return OfferedTwice(name);
        }
    }
    return std::string();
}

bool CUpdateConfig::SaveModuleVer(const UpgradeModuleList& modules) const
{
    const std::string path = ModuleVerPath();
    CXmlDoc doc;
    if (!doc.XmlLoadFile(path))
    {
        if (FileExists(path))
        {
            // A list that no longer parses is kept aside rather than overwritten,
            // so nothing it recorded is lost.
            const QString broken = GbkCodec::PathFromGbk(path);
            QFile::remove(broken + QStringLiteral(".bad"));
            QFile::rename(broken, broken + QStringLiteral(".bad"));
        }
        // A new list is written even with nothing in it yet: a file without
        // its list would count as broken at the next save.
        doc.XmlCreatePath(kLocalList);
    }
    for (const StuUpgradeModule& module : modules)
    {
        for (const StuUpgradeFile& file : module.files)
        {
            // A list under another root is not ours to rewrite.
            if (!doc.XmlCreatePath(kLocalList))
                return false;
            doc.IntoElem();
            bool found = false;
            while (!found && doc.FindElem("module"))
                found = doc.GetAttrib("N") == file.name;
            if (!found)
                doc.AddElem("module");
            doc.SetAttrib("N", file.name);
            doc.SetAttrib("Down", module.downloaded ? 1 : 0);
            doc.SetAttrib("V", file.ver);
            doc.SetAttrib("isPack", 0);
            doc.SetAttrib("PackPath", file.dir);
            doc.SetAttrib("UpFinish", file.installed ? 1 : 0);
            // Lists written before files were proven have no digest; an
            // unproven file clears one recorded for an earlier download.
            if (!file.sha256.empty() || !doc.GetAttrib(kDigestAttribute).empty())
                doc.SetAttrib(kDigestAttribute, file.sha256);
            doc.OutOfElem();
        }
    }
    return doc.XmlSaveFile(path, CXmlDoc::FileAccess::OwnerOnly);
}
