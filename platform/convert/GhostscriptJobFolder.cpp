/*
 * Builds a private Ghostscript folder from a ToolFolder named "gs", with a temporary folder inside
 * it; the environment that names that temporary folder is kept for the process. Link puts the
 * job's files under fixed names, the accessors return those names as native paths, and Options
 * narrows Ghostscript's file rights to them. Clear then removes the links and empties the
 * temporary folder, so each job runs as Link, then the work, then Clear.
 */
#include "GhostscriptJobFolder.h"

#include "NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
const char kDocument[] = "document";
const char kOutput[] = "output.tif";
const char kTemp[] = "tmp";
const char kIdle[] = "idle.tif";

// An empty path counts as linked, so a job with no output still links its document. The link's
// target is made absolute, because a relative target would be read from the link's own folder.
bool LinkInto(const std::string& path, const QString& link)
{
    return path.empty() ||
           QFile::link(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath(), link);
}
} // namespace

GhostscriptJobFolder::GhostscriptJobFolder() : m_folder(QStringLiteral("gs"))
{
    // With no folder, m_valid stays false and no environment is built.
    if (!m_folder.IsValid())
        return;
    m_environment = ToolFolder::TempEnvironment(m_folder.FilePath(QLatin1String(kTemp)));
    // An empty environment means the temporary folder could not be set up, and that leaves the
    // whole folder invalid.
    m_valid = !m_environment.empty();
}

bool GhostscriptJobFolder::Link(const std::string& document, const std::string& output)
{
    return LinkInto(document, m_folder.FilePath(QLatin1String(kDocument))) &&
           LinkInto(output, m_folder.FilePath(QLatin1String(kOutput)));
}

void GhostscriptJobFolder::Clear()
{
    QFile::remove(m_folder.FilePath(QLatin1String(kDocument)));
    QFile::remove(m_folder.FilePath(QLatin1String(kOutput)));
    QDir temp(m_folder.FilePath(QLatin1String(kTemp)));
    for (const QString& name :
         temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    {
        const QString path = temp.filePath(name);
        // Files and links go with a plain remove; a folder the job made inside needs the recursive
        // one.
        if (!QFile::remove(path))
            QDir(path).removeRecursively();
    }
}

std::string GhostscriptJobFolder::Document() const
{
    return FilePath(kDocument);
}

std::string GhostscriptJobFolder::Output() const
{
    return FilePath(kOutput);
}

std::string GhostscriptJobFolder::Idle() const
{
    return FilePath(kIdle);
}

std::string GhostscriptJobFolder::FilePath(const char* name) const
{
    return NativeFsPath(m_folder.FilePath(QLatin1String(name)));
}

std::vector<std::string> GhostscriptJobFolder::Options() const
{
    // Reading covers the whole folder; writing only the outputs and the
    // temporary folder: the document's name is a link to the user's own
    // file, which a document must never write through.
    const std::string folder = NativeFsPath(m_folder.Path()) + '/';
    return {"-dSAFER", "--permit-file-read=" + folder, "--permit-file-write=" + Output(),
            "--permit-file-write=" + FilePath(kIdle),
            "--permit-file-write=" + folder + kTemp + '/'};
}
