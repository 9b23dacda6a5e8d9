/*
 * Turns a document into a fax TIFF file, and merges or counts the pages of such files. InitAgent
 * must succeed first: it finds the Ghostscript and office programs and keeps them in a
 * RenderloAgent, and without that agent ConvertDoc answers RENDERLO_NOT_READY. ConvertDoc picks a
 * route by the file's suffix. PDF and PostScript go straight to Ghostscript, TIFF pages are copied
 * through FaxTiffWriter, and pictures become one fax page. Office and text files are printed to
 * PDF by LibreOffice and then passed to Ghostscript. Paths arrive in the local code page and are
 * turned into file system paths first, and each route answers with a RENDERLO_ code.
 */
#include "CRenderlo.h"

#include "FaxPicture.h"
#include "FaxTiff.h"
#include "FaxTiffWriter.h"
#include "GbkCodec.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUrl>
#include <cstdio>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

// Holds what InitAgent found, and it is used by each later conversion; the office profile folder
// is made once and reused by every office document until CleanAgent drops the agent.
struct RenderloAgent
{
    std::string printer;
    RenderloOptions options;
    std::string ghostscript;                      // full path
    std::string office;                           // full path; empty when not installed
    std::unique_ptr<QTemporaryDir> officeProfile; // made for the first office document
};

namespace
{
enum class DocKind
{
    PageDescription, // PDF, PostScript
    Tiff,
    Picture,
    Office,
    Text,
    Unknown,
};

// Only the lowercased suffix decides: "Report.PDF" is a page description, while a PDF named
// "report.dat" is Unknown and refused as unsupported.
DocKind KindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf") || suffix == QLatin1String("ps") ||
        suffix == QLatin1String("eps"))
        return DocKind::PageDescription;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return DocKind::Tiff;
    static const QStringList pictures = {"jpg", "jpeg", "png", "bmp", "gif"};
    if (pictures.contains(suffix))
        return DocKind::Picture;
    static const QStringList office = {"doc", "docx", "xls", "xlsx", "odt", "rtf"};
    if (office.contains(suffix))
        return DocKind::Office;
    if (suffix == QLatin1String("txt"))
        return DocKind::Text;
    return DocKind::Unknown;
}

// A local code page path as the file system names it.
QString FsPath(const char* gbkPath)
{
    return QFileInfo(GbkCodec::PathFromGbk(std::string(gbkPath ? gbkPath : ""))).absoluteFilePath();
}

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Folds a program run into a RENDERLO_ code: a run that exits with code 0 is RENDERLO_OK, and any
// other exit code is taken as a document the tool could not open.
int FromOutcome(const ProgramOutcome& outcome)
{
    switch (outcome.kind)
    {
    case ProgramOutcome::TimedOut:
        return RENDERLO_TIMEOUT;
    case ProgramOutcome::NotStarted:
        return RENDERLO_INTERNAL;
    case ProgramOutcome::Crashed:
        return RENDERLO_TOOL_CRASHED;
    case ProgramOutcome::Exited:
        break;
    }
    return outcome.exitCode == 0 ? RENDERLO_OK : RENDERLO_OPEN_ERROR;
}

// A temporary file beside target, so the finished file can be renamed into
// place; empty when the folder cannot be written.
std::string TempBeside(const QString& target)
{
    // mkstemp fills in the six X's in place, so target "fax.tif" gives a file like
    // "fax.tif.a1B2c3" in the same folder, which lets the later rename stay within one file
    // system.
    std::string pattern = Native(target) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    fchmod(fd, 0644); // an ordinary document, like every other fax file
    close(fd);
    return pattern;
}

// Ghostscript reads '%' in an output name as a page-number pattern.
std::string EscapeOutputName(const std::string& path)
{
    // Each '%' is doubled, so "a%d.tif.XXXXXX" becomes "a%%d.tif.XXXXXX", which Ghostscript writes
    // under the literal name.
    std::string escaped;
    for (char c : path)
    {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

int PrintWithGhostscript(const RenderloAgent& agent, const QString& source, const QString& target)
{
    // Ghostscript writes into the temporary file, and target is only touched by the rename once
    // the output has pages, so a failed run leaves an earlier target as it was.
    const std::string temp = TempBeside(target);
    if (temp.empty())
        return RENDERLO_WRITE_ERROR;
    const std::vector<std::string> args = {
        "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3", "-r204x196",
        // A4 on the 1728-dot fax width; every page is fitted onto it.
        "-g1728x2292", "-dFIXEDMEDIA", "-dFitPage", "-dMaxStripSize=0",
        "-sOutputFile=" + EscapeOutputName(temp), "-f", Native(source)};
    int result = FromOutcome(ProgramRunner::Run(agent.ghostscript, args, agent.options.timeoutMs));
    // Ghostscript ends well on documents it cannot read; they show as no pages.
    if (result == RENDERLO_OK && FaxTiff::CountPages(temp) <= 0)
        result = RENDERLO_OPEN_ERROR;
    if (result == RENDERLO_OK && std::rename(temp.c_str(), Native(target).c_str()) != 0)
        result = RENDERLO_WRITE_ERROR;
    // Every failure, a failed rename included, removes the temporary file.
    if (result != RENDERLO_OK)
        unlink(temp.c_str());
    return result;
}

int CommitOrFail(FaxTiffWriter& writer)
{
    return writer.Commit() ? RENDERLO_OK : RENDERLO_WRITE_ERROR;
}

// A TIFF whose every page passes FaxTiff::IsFaxPage is copied whole. Otherwise its pages are
// copied under the FaxFormatOnly rule, and a page the writer refuses makes the source count as
// unreadable.
int PrintTiff(const QString& source, const QString& target)
{
    TIFF* tif = FaxTiff::OpenQuiet(Native(source), "r");
    if (!tif)
        return RENDERLO_OPEN_ERROR;
    FaxTiffWriter writer(Native(target));
    int result = RENDERLO_OK;
    if (!writer.IsOpen())
        result = RENDERLO_WRITE_ERROR;
    else if (FaxTiff::AllPages(tif, FaxTiff::IsFaxPage))
        // A fax file already: it is sent as it is.
        result =
            writer.StartFromCopyOf(Native(source)) ? CommitOrFail(writer) : RENDERLO_WRITE_ERROR;
    else if (!writer.AddAllPages(tif, FaxTiffWriter::CopyRule::FaxFormatOnly))
        result = RENDERLO_OPEN_ERROR;
    else
        result = CommitOrFail(writer);
    // The source handle is closed on every path after the open.
    TIFFClose(tif);
    return result;
}

int PrintPicture(const QString& source, const QString& target)
{
    // Only the first image the reader gives becomes a page, so an animated GIF is sent as its
    // first frame.
    QImageReader reader(source);
    reader.setAutoTransform(true); // photos stand the way they were taken
    const QImage page = FaxPicture::ToFaxPage(reader.read());
    if (page.isNull())
        return RENDERLO_OPEN_ERROR;
    FaxTiffWriter writer(Native(target));
    if (!writer.AddImagePage(page))
        return RENDERLO_WRITE_ERROR;
    return CommitOrFail(writer);
}

// Text files of this system are GBK unless they are valid UTF-8.
QString TextFilterFor(const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Only the first 4 MiB are checked, so a file whose invalid UTF-8 starts after that is read as
    // UTF-8; a file that cannot be opened gives an empty filter name.
    const QByteArray bytes = file.read(4 * 1024 * 1024);
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 ? QStringLiteral("Text (encoded):UTF8")
                                   : QStringLiteral("Text (encoded):GBK");
}

// LibreOffice prints the document to a PDF in work, whose path goes to *pdf.
int OfficeToPdf(RenderloAgent& agent, const QString& source, const QDir& work, QString* pdf)
{
    // The profile folder is made on first use and lives as long as the agent, so later documents
    // start LibreOffice with the same settings; if it cannot be made, every office document fails
    // as a write error.
    if (!agent.officeProfile)
        agent.officeProfile = std::make_unique<QTemporaryDir>();
    // A copy with a plain name: LibreOffice names its output after the input,
    // and a name starting with '-' must never be taken for an option.
    const QString copy = work.filePath(QStringLiteral("document.") + QFileInfo(source).suffix());
    if (!agent.officeProfile->isValid() || !QFile::copy(source, copy))
        return RENDERLO_WRITE_ERROR;
    std::vector<std::string> args = {
        "-env:UserInstallation=" +
            QUrl::fromLocalFile(agent.officeProfile->path()).toString().toStdString(),
        "--headless",
        "--invisible",
        "--nologo",
        "--norestore",
        "--nolockcheck"};
    // Only .txt sources get an input filter, with the encoding that TextFilterFor picked, so GBK
    // text is not read as UTF-8.
    if (KindOf(source) == DocKind::Text)
        args.push_back("--infilter=" + TextFilterFor(source).toStdString());
    for (const char* arg : {"--convert-to", "pdf", "--outdir"})
        args.push_back(arg);
    args.push_back(Native(work.path()));
    args.push_back(Native(copy));
    const int result = FromOutcome(ProgramRunner::Run(agent.office, args, agent.options.timeoutMs));
    if (result != RENDERLO_OK)
        return result;
    *pdf = work.filePath(QStringLiteral("document.pdf"));
    return QFileInfo(*pdf).size() > 0 ? RENDERLO_OK : RENDERLO_OPEN_ERROR;
}

int PrintOffice(RenderloAgent& agent, const QString& source, const QString& target)
{
    if (agent.office.empty())
        return RENDERLO_NO_OFFICE;
    // The work folder and the PDF in it are removed when this function returns, after Ghostscript
    // has made the TIFF.
    QTemporaryDir work;
    if (!work.isValid())
        return RENDERLO_WRITE_ERROR;
    QString pdf;
    const int result = OfficeToPdf(agent, source, QDir(work.path()), &pdf);
    if (result != RENDERLO_OK)
        return result;
    return PrintWithGhostscript(agent, pdf, target);
}
} // namespace

CRenderlo::CRenderlo() = default;

CRenderlo::~CRenderlo()
{
    CleanAgent();
}

// Any earlier agent is dropped first, so a failed call leaves the object not ready. A missing
// office program is allowed and only fails office documents later, while a missing Ghostscript
// fails here.
int CRenderlo::InitAgent(const char* printerName, const RenderloOptions& options)
{
    CleanAgent();
    auto agent = std::make_unique<RenderloAgent>();
    agent->printer = printerName ? printerName : "";
    agent->options = options;
    agent->ghostscript = ProgramRunner::FindProgram(options.ghostscript);
    agent->office = ProgramRunner::FindProgram(options.office);
    if (agent->ghostscript.empty())
        return RENDERLO_NO_PRINTER;
    m_pAgent = std::move(agent);
    return RENDERLO_OK;
}

int CRenderlo::ConvertDoc(const char* source, const char* target)
{
    // The checks run in order: not ready, then a path that is not a readable file, then a
    // zero-byte file, and only then does the suffix pick the route.
    if (!m_pAgent)
        return RENDERLO_NOT_READY;
    const QString from = FsPath(source);
    const QString to = FsPath(target);
    const QFileInfo info(from);
    if (!info.isFile() || !info.isReadable())
        return RENDERLO_OPEN_ERROR;
    if (info.size() == 0)
        return RENDERLO_EMPTY_FILE;
    switch (KindOf(from))
    {
    case DocKind::PageDescription:
        return PrintWithGhostscript(*m_pAgent, from, to);
    case DocKind::Tiff:
        return PrintTiff(from, to);
    case DocKind::Picture:
        return PrintPicture(from, to);
    case DocKind::Office:
    case DocKind::Text:
        return PrintOffice(*m_pAgent, from, to);
    case DocKind::Unknown:
        break;
    }
    return RENDERLO_UNSUPPORTED;
}

// Writes output as the pages of first followed by the pages of second; unless both inputs open, no
// writer is made and nothing is written.
int CRenderlo::TiffMerge(const char* first, const char* second, const char* output)
{
    const std::string firstPath = Native(FsPath(first));
    TIFF* head = FaxTiff::OpenQuiet(firstPath, "r");
    TIFF* tail = FaxTiff::OpenQuiet(Native(FsPath(second)), "r");
    int result = RENDERLO_OK;
    if (!head || !tail)
    {
        result = RENDERLO_OPEN_ERROR;
    }
    else
    {
        // When first can be copied raw, the writer starts from a byte copy of it and only tail's
        // pages are read, so head stays unread. Otherwise both are copied page by page under the
        // AnyBilevel rule.
        FaxTiffWriter writer(Native(FsPath(output)));
        if (!writer.IsOpen())
            result = RENDERLO_WRITE_ERROR;
        else if (FaxTiff::AllPagesRawCopyable(firstPath))
            // The pages merged so far stay byte for byte; only the new ones
            // go through libtiff.
            result = !writer.StartFromCopyOf(firstPath) ? RENDERLO_WRITE_ERROR
                     : !writer.AddAllPages(tail, FaxTiffWriter::CopyRule::AnyBilevel)
                         ? RENDERLO_OPEN_ERROR
                         : CommitOrFail(writer);
        else if (!writer.AddAllPages(head, FaxTiffWriter::CopyRule::AnyBilevel) ||
                 !writer.AddAllPages(tail, FaxTiffWriter::CopyRule::AnyBilevel))
            result = RENDERLO_OPEN_ERROR;
        else
            result = CommitOrFail(writer);
    }
    if (head)
        TIFFClose(head);
    if (tail)
        TIFFClose(tail);
    return result;
}

// Passes on whatever FaxTiff::CountPages gives; PrintWithGhostscript treats a count of zero or
// less as a document without pages.
int CRenderlo::GetTiffPageCount(const char* path)
{
    return FaxTiff::CountPages(Native(FsPath(path)));
}

// Dropping the agent also removes the office profile folder through its QTemporaryDir.
void CRenderlo::CleanAgent()
{
    m_pAgent.reset();
}
