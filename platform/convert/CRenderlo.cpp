#include "CRenderlo.h"

#include "PageWatch.h"

#include "CjkFont.h"
#include "DocumentSniffer.h"
#include "FaxImageFile.h"
#include "FaxPictureLayout.h"
#include "FaxStripCheck.h"
#include "FaxTiff.h"
#include "FaxTiffPages.h"
#include "FaxTiffWriter.h"
#include "FlatTextDocument.h"
#include "FontFallback.h"
#include "GbkCodec.h"
#include "GhostscriptJobFolder.h"
#include "GhostscriptPageFit.h"
#include "GhostscriptServer.h"
#include "NativePath.h"
#include "OfficeHome.h"
#include "OfficeServer.h"
#include "OfflineCommand.h"
#include "PageWatch.h"
#include "ParallelRuns.h"
#include "PdfRangePlan.h"
#include "PictureRows.h"
#include "PrivateFileMode.h"
#include "ProgramRunner.h"
#include "StripDigest.h"
#include "TextCodecs.h"
#include "TextEncodingPolicy.h"
#include "ToolFolder.h"
#include "WholeFaxMark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

struct RenderloAgent
{
    std::string printer;
    RenderloOptions options;
    std::string ghostscript; // full path
    std::string office;      // full path; empty when not installed
    std::string python;      // full path; empty when not installed
    // Without the server: LibreOffice's profile and temporary folder, made
    // for the first document.
    std::unique_ptr<OfficeHome> officeHome;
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

DocKind KindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf") || suffix == QLatin1String("ps") ||
        suffix == QLatin1String("eps"))
        return DocKind::PageDescription;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return DocKind::Tiff;
    static const QStringList pictures = {"jpg", "jpeg", "jpe", "png", "bmp", "gif"};
    if (pictures.contains(suffix))
        return DocKind::Picture;
    // Every document type the compose window offers (a WPS Writer file is
    // Word's format), the OpenDocument ones, and the templates of both
    // suites: a template prints as the document it starts.
    static const QStringList office = {"doc", "docx", "wps", "xls", "xlsx", "ppt",  "pptx",
                                       "htm", "html", "rtf", "odt", "ods",  "odp",  "odg",
                                       "ott", "ots",  "otp", "otg", "dotx", "xltx", "potx"};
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
    std::string pattern = NativeFsPath(target) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    PrivateFileMode::ApplyTo(fd, NativeFsPath(target));
    close(fd);
    return pattern;
}

// Whether the program should stop: asked for by the caller of the
// conversion, or by the conversion itself (a sibling range failed).
std::function<bool()> StopWhen(const RenderloAgent& agent, const std::atomic<bool>* own = nullptr)
{
    const std::atomic<bool>* caller = agent.options.stop;
    if (!caller && !own)
        return nullptr;
    return [caller, own] { return (caller && caller->load()) || (own && own->load()); };
}

// Whether a file is a PDF: its header within the first kilobyte.
bool IsPdf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(1024).contains("%PDF-");
}

// The font that stands in for CJK fonts a PDF does not carry, looked up
// (fontconfig, once a process) only when a document goes to Ghostscript: a
// merge of fax files never needs it.
std::string CjkFontOf(const RenderloOptions& options)
{
    return options.cjkFont.empty() ? CjkFont::SubstituteFile() : options.cjkFont;
}

// How Ghostscript prints a fax page: A4 on the 1728-dot fax width, every
// page fitted onto it (GhostscriptPageFit).
std::vector<std::string> GhostscriptDevice(const std::string& cjkFont)
{
    std::vector<std::string> device = {"-sDEVICE=tiffg3", "-r204x196", "-g1728x2292",
                                       "-dMaxStripSize=0"};
    const std::vector<std::string> fit = GhostscriptPageFit::Options();
    device.insert(device.end(), fit.begin(), fit.end());
    // Chinese PDFs often name a font every reader is expected to have
    // (STSong-Light and its kind) without carrying it; Ghostscript has none
    // of its own and would print Latin garbage in its place.
    if (!cjkFont.empty())
        device.push_back("-sCIDFSubstFont=" + cjkFont);
    return device;
}

// A Ghostscript of its own, confined to folder (GhostscriptJobFolder), with
// args after the confining options.
ProgramOutcome RunConfined(const RenderloAgent& agent, const GhostscriptJobFolder& folder,
                           const std::vector<std::string>& args, ProgramOptions run)
{
    std::vector<std::string> all = folder.Options();
    all.insert(all.end(), args.begin(), args.end());
    run.environment = folder.Environment();
    return ProgramRunner::Run(agent.ghostscript, all, agent.options.timeoutMs, run);
}

// The pages of a fax file Ghostscript wrote, by its file-system path.
int PagesIn(const std::string& path)
{
    return FaxImageFile::CountPages(QFile::decodeName(path.c_str()));
}

// Ghostscript prints pages first to last of source (0: every page) to target:
// a PDF, or a range of its pages, through a kept Ghostscript (a range by a
// Ghostscript of its own would pay a start for a few pages), anything else
// by one of its own.
int RunGhostscript(const RenderloAgent& agent, const QString& source, const QString& target,
                   int first = 0, int last = 0, const std::atomic<bool>* own = nullptr,
                   PageWatch* watch = nullptr)
{
    const std::string temp = TempBeside(target);
    if (temp.empty())
        return RENDERLO_WRITE_ERROR;
    if (watch != nullptr)
        watch->Begin(temp);
    const std::vector<std::string> device = GhostscriptDevice(CjkFontOf(agent.options));
    int result = RENDERLO_OK;
    const GhostscriptServer::Result served =
        agent.options.keepGhostscripts && IsPdf(source)
            ? GhostscriptServer::Shared().Print(
                  {agent.ghostscript, device, GhostscriptPageFit::Prologue(), NativeFsPath(source),
                   temp, agent.options.timeoutMs, StopWhen(agent, own), first, last})
            : GhostscriptServer::Result::Unavailable;
    if (served == GhostscriptServer::Result::TimedOut)
        result = RENDERLO_TIMEOUT;
    // A document the kept Ghostscript could not print (or printed without a
    // page) is printed by one of its own, which tells why as it always has.
    if (served == GhostscriptServer::Result::Unavailable ||
        served == GhostscriptServer::Result::Failed ||
        (served == GhostscriptServer::Result::Done && PagesIn(temp) <= 0))
    {
        GhostscriptJobFolder folder;
        if (!folder.IsValid() || !folder.Link(NativeFsPath(source), temp))
            result = RENDERLO_WRITE_ERROR;
        else
        {
            std::vector<std::string> args = {"-q", "-dBATCH", "-dNOPAUSE"};
            args.insert(args.end(), device.begin(), device.end());
            args.push_back("-sOutputFile=" + GhostscriptServer::OutputName(folder.Output()));
            if (first > 0)
                args.insert(args.end(), {"-dFirstPage=" + std::to_string(first),
                                         "-dLastPage=" + std::to_string(last)});
            args.insert(args.end(),
                        {"-c", GhostscriptPageFit::Prologue(), "-f", folder.Document()});
            ProgramOptions run;
            run.stop = StopWhen(agent, own);
            result = FromOutcome(RunConfined(agent, folder, args, run));
        }
    }
    if (result == RENDERLO_TOOL_CRASHED)
        qWarning("Ghostscript died on a signal printing %s", NativeFsPath(source).c_str());
    // Ghostscript ends well on PDFs it cannot read; they show as no pages.
    // PostScript it cannot run ends in an error, so PostScript that ran
    // without one is a valid document that draws no page.
    if (result == RENDERLO_OK && PagesIn(temp) <= 0)
        result = IsPdf(source) ? RENDERLO_OPEN_ERROR : RENDERLO_EMPTY_FILE;
    if (result == RENDERLO_OK && std::rename(temp.c_str(), NativeFsPath(target).c_str()) != 0)
        result = RENDERLO_WRITE_ERROR;
    if (result != RENDERLO_OK)
        unlink(temp.c_str());
    if (watch != nullptr)
        watch->Finish(temp, result == RENDERLO_OK ? FaxImageFile::CountPages(target) : 0);
    return result;
}

// A job of a kept Ghostscript on source that prints no page yet: one that
// counts its pages, or asks which kept ones could print it.
GhostscriptServer::Job KeptJobOn(const RenderloAgent& agent, const QString& source)
{
    return {agent.ghostscript,
            GhostscriptDevice(CjkFontOf(agent.options)),
            GhostscriptPageFit::Prologue(),
            NativeFsPath(source),
            std::string(),
            agent.options.timeoutMs,
            StopWhen(agent)};
}

// The pages of a PDF as a kept Ghostscript counts them, which then prints
// one of its ranges; 0 when it cannot.
int KeptPdfPageCount(const RenderloAgent& agent, const QString& source)
{
    if (!agent.options.keepGhostscripts)
        return 0;
    int pages = 0;
    return GhostscriptServer::Shared().CountPages(KeptJobOn(agent, source), &pages) ==
                   GhostscriptServer::Result::Done
               ? pages
               : 0;
}

// The pages of a PDF as Ghostscript counts them; 0 when it cannot.
int PdfPageCount(const RenderloAgent& agent, const QString& source)
{
    if (const int kept = KeptPdfPageCount(agent, source); kept > 0)
        return kept;
    GhostscriptJobFolder folder;
    if (!folder.IsValid() || !folder.Link(NativeFsPath(source), std::string()))
        return 0;
    ProgramOptions options;
    options.captureOutput = true;
    options.stop = StopWhen(agent);
    const ProgramOutcome outcome =
        RunConfined(agent, folder,
                    {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-c",
                     GhostscriptServer::PostScriptString(folder.Document()) +
                         " (r) file runpdfbegin pdfpagecount = quit"},
                    options);
    return outcome.Succeeded() ? std::max(0, std::atoi(outcome.output.c_str())) : 0;
}

// Writes the parts' pages, in order, once into output: bilevel pages are
// copied as they are. A damaged part, if any, is named in *damaged.
int JoinFiles(const std::vector<QString>& parts, const QString& output, QString* damaged = nullptr,
              CRenderlo::JoinedMark mark = CRenderlo::JoinedMark::None);

// A long PDF is printed in page ranges side by side, each by a Ghostscript
// of its own, and the ranges joined.
int PrintPdfInRanges(const RenderloAgent& agent, const QString& source, const QString& target,
                     int pages, int ranges, PageWatch* watch)
{
    QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/ranges-XXXXXX"));
    if (!work.isValid())
        return RENDERLO_WRITE_ERROR;
    // Every range's file is named before any Ghostscript starts: the
    // runs read the list while it stands still.
    std::vector<QString> parts;
    for (int i = 0; i < ranges; ++i)
        parts.push_back(work.filePath(QStringLiteral("range%1.tif").arg(i + 1)));
    std::vector<int> results(size_t(ranges), RENDERLO_OK);
    std::atomic<bool> failed{false};
    ParallelRuns::Run(size_t(ranges),
                      [&](size_t i)
                      {
                          const int first = 1 + int(int64_t(pages) * int64_t(i) / ranges);
                          const int last = int(int64_t(pages) * int64_t(i + 1) / ranges);
                          results[i] =
                              RunGhostscript(agent, source, parts[i], first, last, &failed, watch);
                          if (results[i] != RENDERLO_OK)
                              failed = true;
                      });
    for (int result : results)
        if (result != RENDERLO_OK)
            return result; // the first range's failure tells most
    return JoinFiles(parts, target);
}

// How many ranges a PDF is printed in (PdfRangePlan). The file's size tells
// its kind before anything runs: a small PDF is never counted, let alone
// split. *pages: the count, where it was taken.
int RangesFor(const RenderloAgent& agent, const QString& source, int jobs, int* pages)
{
    const qint64 bytes = QFileInfo(source).size();
    if (!PdfRangePlan::WorthCounting(bytes, jobs) ||
        QFileInfo(source).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return 1;
    *pages = PdfPageCount(agent, source);
    // The kept Ghostscript that counted the pages now waits to print a range.
    const size_t waiting = agent.options.keepGhostscripts
                               ? GhostscriptServer::Shared().WaitingFor(KeptJobOn(agent, source))
                               : 0;
    return PdfRangePlan::Ranges(*pages, bytes, jobs, waiting);
}

// A PDF worth a page count (a Ghostscript's start) for its progress.
constexpr qint64 kCountForProgressBytes = 64 * 1024;

int PrintWithGhostscript(const RenderloAgent& agent, const QString& source, const QString& target)
{
    int pages = 0;
    const int ranges = RangesFor(agent, source, agent.options.pageRangeJobs, &pages);
    std::unique_ptr<PageWatch> watch;
    if (agent.options.pageProgress && IsPdf(source))
    {
        if (pages == 0 && QFileInfo(source).size() >= kCountForProgressBytes)
            pages = PdfPageCount(agent, source);
        watch = std::make_unique<PageWatch>([&agent, pages](int printed)
                                            { agent.options.pageProgress(printed, pages); });
    }
    if (ranges > 1)
        return PrintPdfInRanges(agent, source, target, pages, ranges, watch.get());
    return RunGhostscript(agent, source, target, 0, 0, nullptr, watch.get());
}

int CommitOrFail(FaxTiffWriter& writer)
{
    return writer.Commit() ? RENDERLO_OK : RENDERLO_WRITE_ERROR;
}

// Whether every page is in the fax format already, by its tags.
bool AllFaxPages(FaxImageFile& file)
{
    if (file.SkippedSubfiles() > 0)
        return false; // copied whole, the file would take its thumbnails along
    for (int i = 0; i < file.PageCount(); ++i)
    {
        TIFF* tif = file.SelectPage(i);
        if (!tif || !FaxTiff::IsFaxPage(tif))
            return false;
    }
    return file.PageCount() > 0;
}

// Tags alone do not show a file cut short or a page whose data is damaged:
// a page is decoded before it is passed on, and a file with a page that
// does not decode is refused rather than sent short.
bool FaxPageDecodes(FaxImageFile& file, int index, QString* problem)
{
    if (file.ReadPage(index).IsValid())
        return true;
    *problem = file.PageProblemText(index);
    return false;
}

// A fax-coded page is checked row by row without drawing it: one whose
// codes do not give exactly its rows of its width is not passed on as it
// is. Received faxes often carry such rows (a line hit on the way); a view
// decodes them, rows padded or cut, and so does the conversion, which draws
// the page anew as it was read. Only a page that does not decode at all is
// refused.
struct PageChecks
{
    std::vector<FaxStripCheck::Verdict> verdicts;

    explicit PageChecks(FaxImageFile& file)
    {
        for (int i = 0; i < file.PageCount(); ++i)
        {
            TIFF* tif = file.SelectPage(i);
            verdicts.push_back(tif ? FaxStripCheck::Check(tif)
                                   : FaxStripCheck::Verdict::NeedsDecoding);
        }
    }

    // Whether the page can be sent, copied or drawn anew; problem says why
    // not.
    bool Readable(FaxImageFile& file, int index, QString* problem) const
    {
        const FaxStripCheck::Verdict verdict = verdicts[size_t(index)];
        if (verdict == FaxStripCheck::Verdict::Whole)
            return true;
        TIFF* tif = file.SelectPage(index);
        if (tif && FaxTiff::IsFaxPage(tif))
            return FaxPageDecodes(file, index, problem);
        // Any other page is decoded as it is drawn anew, which tells what is
        // wrong with it; that drawing takes no row that does not fit.
        if (verdict != FaxStripCheck::Verdict::NotWhole)
            return true;
        *problem = FaxImageFile::DamagedPageText(index);
        return false;
    }

    // Whether a readable fax page goes on as it is: not one whose rows do
    // not fit.
    bool CopiedAsItIs(FaxImageFile& file, int index) const
    {
        TIFF* tif = file.SelectPage(index);
        return tif && FaxTiff::IsFaxPage(tif) &&
               verdicts[size_t(index)] != FaxStripCheck::Verdict::NotWhole;
    }

    bool AllReadable(FaxImageFile& file, QString* problem) const
    {
        for (int i = 0; i < file.PageCount(); ++i)
            if (!Readable(file, i, problem))
                return false;
        return true;
    }

    bool AllCopiedAsTheyAre(FaxImageFile& file) const
    {
        for (int i = 0; i < file.PageCount(); ++i)
            if (!CopiedAsItIs(file, i))
                return false;
        return true;
    }

    // The first page whose rows do not fit, told as a damaged page; empty
    // when there is none.
    QString FirstMisfitPage() const
    {
        for (size_t i = 0; i < verdicts.size(); ++i)
            if (verdicts[i] == FaxStripCheck::Verdict::NotWhole)
                return FaxImageFile::DamagedPageText(int(i));
        return {};
    }
};

// Whether a fax file's mark (WholeFaxMark) stands in for checking its
// strips: only where the join digests them as it copies them.
enum class MarkUse
{
    Trusted,
    Ignored,
};

// Every page a fax page whose strips show it whole, read from the file's
// directories alone. A page the strips cannot vouch for is no answer: the
// file is then judged through libtiff, which decodes such a page. A fax
// file this client wrote, unchanged since but for its strips, was found
// whole when it was written: its strips are not read here, the join checks
// them against the mark as it copies them.
bool StoredPagesWhole(const FaxTiffPages& file, MarkUse mark)
{
    if (!file.AllPagesRawCopyable())
        return false;
    const bool vouched = mark == MarkUse::Trusted && WholeFaxMark::VouchedStrips(file);
    for (size_t i = 0; i < file.Pages().size(); ++i)
        if (!file.Pages()[i].IsFaxPage() ||
            (!vouched && FaxStripCheck::Check(file, i) != FaxStripCheck::Verdict::Whole))
            return false;
    return true;
}

// Every page a fax page whose rows fit, or, in another coding, that
// decodes, through libtiff.
bool DecodedPagesWhole(const QString& source)
{
    FaxImageFile file;
    if (!file.Open(source) || !AllFaxPages(file))
        return false;
    const PageChecks checks(file);
    QString problem;
    return checks.AllCopiedAsTheyAre(file) && checks.AllReadable(file, &problem);
}

// A fax file already, every page whole: it is sent as it is. A file whose
// directories loop or name data beyond its end never is.
bool IsWholeFaxFile(const QString& source)
{
    FaxTiffPages stored;
    const FaxTiffPages::Status status = stored.Open(NativeFsPath(source));
    if (status == FaxTiffPages::Status::Damaged)
        return false;
    if (status == FaxTiffPages::Status::Read && StoredPagesWhole(stored, MarkUse::Trusted))
        return true;
    return DecodedPagesWhole(source);
}

// Every page of a TIFF that is not a fax file as it is, its pages found
// readable: fax pages whose rows fit copied as they are, others redrawn (a
// page is never decoded twice, and a large one never whole, see
// FaxTiffWriter::AddAsFaxPage).
int WriteAsFaxPages(FaxImageFile& file, const PageChecks& checks, FaxTiffWriter& writer,
                    QString* problem)
{
    for (int i = 0; i < file.PageCount(); ++i)
    {
        if (checks.CopiedAsItIs(file, i))
        {
            if (!writer.AddRawPage(file.SelectPage(i)))
                return RENDERLO_WRITE_ERROR;
            continue;
        }
        TIFF* tif = file.SelectPage(i);
        if (tif && FaxTiff::IsFaxPage(tif))
        {
            // Rows that do not fit: the page as a view reads it, coded anew.
            const FaxImagePage read = file.ReadPage(i);
            if (!read.IsValid())
            {
                *problem = file.PageProblemText(i);
                return RENDERLO_DAMAGED;
            }
            if (!writer.AddImagePage(read.image))
                return RENDERLO_WRITE_ERROR;
            continue;
        }
        bool undecodable = false;
        if (!writer.AddAsFaxPage(file, i, &undecodable))
        {
            if (!undecodable)
                return RENDERLO_WRITE_ERROR;
            *problem = file.PageProblemText(i, true);
            return RENDERLO_DAMAGED;
        }
    }
    return CommitOrFail(writer);
}

// problem: which page does not decode, and why.
int PrintTiff(const QString& source, const QString& target, QString* problem)
{
    FaxImageFile file;
    if (!file.Open(source))
        return RENDERLO_OPEN_ERROR;
    *problem = file.ChainProblemText();
    if (file.PageCount() == 0 || !problem->isEmpty())
        return RENDERLO_DAMAGED;
    const PageChecks checks(file);
    if (!checks.AllReadable(file, problem))
        return RENDERLO_DAMAGED;
    FaxTiffWriter writer(NativeFsPath(target));
    if (!writer.IsOpen())
        return RENDERLO_WRITE_ERROR;
    if (AllFaxPages(file) && checks.AllCopiedAsTheyAre(file))
        // A fax file already: it is sent as it is.
        return writer.StartFromCopyOf(NativeFsPath(source)) ? CommitOrFail(writer)
                                                            : RENDERLO_WRITE_ERROR;
    return WriteAsFaxPages(file, checks, writer, problem);
}

// Whether a JPEG file holds its whole image: its segments lead to the
// first scan, and the end-of-image marker follows it. A file cut short
// decodes without complaint, its missing part grey.
bool JpegIsComplete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const auto byte = [&](int at) { return uchar(bytes[at]); };
    int at = 2; // after the start-of-image marker
    while (at + 4 <= bytes.size())
    {
        if (byte(at) != 0xFF)
            return false;
        const uchar marker = byte(at + 1);
        if (marker == 0xFF) // fill byte
        {
            ++at;
            continue;
        }
        const int length = (byte(at + 2) << 8) | byte(at + 3);
        if (marker == 0xDA) // start of scan: the image data follows
            return bytes.indexOf("\xFF\xD9", at + 2 + length) >= 0;
        at += 2 + length;
    }
    return false;
}

// problem: why a picture is refused, when its content tells it.
int PrintPicture(const QString& source, const QString& target, QString* problem)
{
    // A cut JPEG is refused, as a cut TIFF is: sent, its missing part would
    // print as a grey block without anyone noticing.
    if (DocumentSniffer::Sniff(source) == DocumentSniffer::Content::Jpeg && !JpegIsComplete(source))
    {
        *problem = QStringLiteral("是不完整的JPEG图片(文件在图像数据结束之前就断了)");
        return RENDERLO_DAMAGED;
    }
    // Decoded no larger than a fax page shows it, and a long picture (a long
    // screenshot) laid on its pages as its rows are read, never held whole.
    PictureRows picture(source);
    if (!picture.IsReadable())
        return RENDERLO_OPEN_ERROR;
    FaxTiffWriter writer(NativeFsPath(target));
    bool written = true;
    const bool laid = FaxPictureLayout::LayRows(
        picture.Size(), picture.DotsPerMeterX(), picture.DotsPerMeterY(),
        [&picture](const PictureRows::RowSink& row) { return picture.Read(row); },
        [&writer, &written](const QImage& page) { return written = writer.AddImagePage(page); });
    if (!written)
        return RENDERLO_WRITE_ERROR;
    if (!laid)
        return RENDERLO_OPEN_ERROR;
    return CommitOrFail(writer);
}

// A text file of line ends and blanks alone: no content, as an empty file.
bool HoldsOnlyBlanks(const QString& path)
{
    constexpr qint64 kMostBlanks = 64 * 1024;
    QFile file(path);
    if (file.size() > kMostBlanks || !file.open(QIODevice::ReadOnly))
        return false;
    const QString text = TextEncodingPolicy::Decode(file.readAll()).text;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.isSpace() || c == QChar(0xFEFF) || c == QChar(0); });
}

// A text document that no encoding reads whole, with the line its reading
// breaks on: printed, it would be pages of garbage. Empty for any other.
QString UndecodableText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    const TextEncodingPolicy::Decoded text = TextEncodingPolicy::Decode(bytes);
    if (text.whole)
        return QString();
    return QStringLiteral("文件“%1”的文字编码无法识别:从第%2行起,它既不是Unicode(UTF-8、"
                          "UTF-16),也不是GB18030、Big5、Shift-JIS、EUC-KR或常见的单字节编码。"
                          "请用文本编辑器把它另存为UTF-8编码后再添加。")
        .arg(QFileInfo(path).fileName())
        .arg(TextCodecs::LineOf(bytes, text.firstBadByte));
}

QString BlankText(const QFileInfo& file)
{
    return QStringLiteral("文件“%1”:文档中只有空行或空格,没有可以转换的内容。")
        .arg(file.fileName());
}

// A path that names nothing: a file moved or deleted, or a link to one.
QString MissingText(const QFileInfo& file)
{
    return QStringLiteral("文件不存在: %1").arg(file.fileName());
}

// A text document as LibreOffice prints it: each character in a font that
// draws it (FlatTextDocument). A character no installed font has prints as
// a box, and the log names it once for the document.
bool WriteTextForOffice(const QString& source, const QString& copy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    FontFallback fonts(QStringLiteral("monospace"), QStringLiteral("zh-cn"));
    QString missing;
    const TextEncodingPolicy::Decoded text = TextEncodingPolicy::Decode(in.readAll());
    if (!text.encoding.startsWith("UTF"))
        qInfo("Text document %s read as %s", NativeFsPath(source).c_str(),
              text.encoding.constData());
    const QByteArray document = FlatTextDocument::FromText(text.text, fonts, &missing);
    if (!missing.isEmpty())
        qWarning("Text document %s: no installed font has %s; printed as boxes",
                 NativeFsPath(source).c_str(), qPrintable(FontFallback::CodePoints(missing)));
    QFile out(copy);
    return out.open(QIODevice::WriteOnly) && out.write(document) == document.size();
}

// LibreOffice started for this one document, for where the server cannot
// run: prints copy to a PDF beside it. *refusal: why it was not started, for
// the user.
int OfficeToPdfAlone(RenderloAgent& agent, const QString& copy, QString* refusal)
{
    if (!agent.officeHome)
        agent.officeHome = std::make_unique<OfficeHome>();
    ProgramOptions run;
    if (!agent.officeHome->PrepareStart(agent.office, QByteArray(), &run, refusal))
    {
        agent.officeHome.reset(); // new names for the next document
        return RENDERLO_INTERNAL;
    }
    std::vector<std::string> args = {"--headless", "--invisible", "--nologo", "--norestore",
                                     "--nolockcheck"};
    for (const char* arg : {"--convert-to", "pdf", "--outdir"})
        args.push_back(arg);
    args.push_back(NativeFsPath(QFileInfo(copy).path()));
    args.push_back(NativeFsPath(copy));
    run.stop = StopWhen(agent);
    return FromOutcome(ProgramRunner::Run(agent.office, args, agent.options.timeoutMs, run));
}

int FromServerResult(OfficeServer::Result result)
{
    switch (result)
    {
    case OfficeServer::Result::Done:
        return RENDERLO_OK;
    case OfficeServer::Result::NotWritten:
        return RENDERLO_WRITE_ERROR;
    case OfficeServer::Result::TimedOut:
        return RENDERLO_TIMEOUT;
    case OfficeServer::Result::Crashed:
        return RENDERLO_TOOL_CRASHED;
    case OfficeServer::Result::Refused:
        return RENDERLO_INTERNAL;
    case OfficeServer::Result::NotOpened:
    case OfficeServer::Result::NoBridge:
        break;
    }
    return RENDERLO_OPEN_ERROR;
}

// LibreOffice prints the document to a PDF in work, whose path goes to *pdf:
// the LibreOffice kept running serves it, or one of its own where that
// cannot run. *refusal: why it was not printed, when that is for the user.
int OfficeToPdf(RenderloAgent& agent, const QString& source, const QDir& work, QString* pdf,
                QString* refusal)
{
    *refusal = OfflineCommand::RefusalOfWebPage(source);
    if (!refusal->isEmpty())
        return RENDERLO_UNSUPPORTED;
    // A copy with a plain name: LibreOffice names its output after the input,
    // and a name starting with '-' must never be taken for an option.
    const bool text = KindOf(source) == DocKind::Text;
    const QString copy = work.filePath(
        QStringLiteral("document.") + (text ? QStringLiteral("fodt") : QFileInfo(source).suffix()));
    if (!(text ? WriteTextForOffice(source, copy) : QFile::copy(source, copy)))
        return RENDERLO_WRITE_ERROR;
    *pdf = work.filePath(QStringLiteral("document.pdf"));
    OfficeServer::Result served = OfficeServer::Result::NoBridge;
    if (!agent.python.empty())
        served = OfficeServer::Shared().ConvertToPdf(
            {agent.office, agent.python}, NativeFsPath(copy), NativeFsPath(*pdf), std::string(),
            agent.options.timeoutMs, refusal);
    const int result = served == OfficeServer::Result::NoBridge
                           ? OfficeToPdfAlone(agent, copy, refusal)
                           : FromServerResult(served);
    if (result != RENDERLO_OK)
        return result;
    return QFileInfo(*pdf).size() > 0 ? RENDERLO_OK : RENDERLO_OPEN_ERROR;
}

int PrintOffice(RenderloAgent& agent, const QString& source, const QString& target,
                QString* refusal)
{
    if (agent.office.empty())
        return RENDERLO_NO_OFFICE;
    ToolFolder work(QStringLiteral("job"));
    if (!work.IsValid())
        return RENDERLO_WRITE_ERROR;
    QString pdf;
    const int result = OfficeToPdf(agent, source, QDir(work.Path()), &pdf, refusal);
    if (result != RENDERLO_OK)
        return result;
    return PrintWithGhostscript(agent, pdf, target);
}
// problem: what the file's own content tells of a failure, when it tells more
// than the result code; refusal: why a tool was not run on it.
int Print(RenderloAgent& agent, const QString& from, const QString& to, QString* problem,
          QString* refusal)
{
    switch (KindOf(from))
    {
    case DocKind::PageDescription:
        return PrintWithGhostscript(agent, from, to);
    case DocKind::Tiff:
        return PrintTiff(from, to, problem);
    case DocKind::Picture:
        return PrintPicture(from, to, problem);
    case DocKind::Office:
    case DocKind::Text:
        return PrintOffice(agent, from, to, refusal);
    case DocKind::Unknown:
        break;
    }
    return RENDERLO_UNSUPPORTED;
}

// What an office document's name promises of its bytes.
enum class OfficeForm
{
    Package,  // a ZIP package: Office 2007+ and OpenDocument
    Compound, // an OLE compound file: Office 97-2003 and WPS
    Rtf,
    WebPage,
};

OfficeForm OfficeFormOf(const QFileInfo& file)
{
    const QString suffix = file.suffix().toLower();
    static const QStringList compound = {"doc", "wps", "xls", "ppt"};
    if (compound.contains(suffix))
        return OfficeForm::Compound;
    if (suffix == QLatin1String("rtf"))
        return OfficeForm::Rtf;
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return OfficeForm::WebPage;
    return OfficeForm::Package;
}

// The office formats LibreOffice reads whatever their name: a Word file
// named .xls or .docx prints as the document it is.
bool IsOfficeFile(DocumentSniffer::Content content)
{
    using C = DocumentSniffer::Content;
    return content == C::Doc || content == C::Xls || content == C::OfficeLegacy ||
           content == C::OfficeEncrypted || content == C::Docx || content == C::Xlsx ||
           content == C::OfficeOpenXml || content == C::Odt || content == C::Ods ||
           content == C::Odp || content == C::Odg || content == C::OpenDocument;
}

// An office document's name and the text formats it may hold besides the
// office files. Web pages and tables of text are often exported under the
// names of the old binary formats (.xls, .doc), which LibreOffice reads as
// what they are; a package is never text, nor is an RTF file without its
// mark.
bool OfficeFits(const QFileInfo& file, DocumentSniffer::Content content)
{
    using C = DocumentSniffer::Content;
    if (IsOfficeFile(content))
        return true;
    switch (OfficeFormOf(file))
    {
    case OfficeForm::Package:
        return false;
    case OfficeForm::Rtf:
        return content == C::Rtf;
    case OfficeForm::Compound:
    case OfficeForm::WebPage:
        break;
    }
    return content == C::Rtf || content == C::Html || content == C::Text;
}

// Whether a document of this kind may hold such content; anything else is a
// file that is not what its name says.
bool Fits(const QFileInfo& file, DocKind kind, DocumentSniffer::Content content)
{
    using C = DocumentSniffer::Content;
    switch (kind)
    {
    case DocKind::PageDescription:
        // PostScript is text and need not begin with "%!" (Ghostscript's own
        // files begin with a comment): text named .ps or .eps is PostScript.
        if (content == C::Text)
            return file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0;
        return content == C::Pdf || content == C::EncryptedPdf || content == C::PostScript;
    case DocKind::Tiff:
        return content == C::Tiff;
    case DocKind::Picture:
        return content == C::Png || content == C::Jpeg || content == C::Gif || content == C::Bmp;
    case DocKind::Office:
        return OfficeFits(file, content);
    case DocKind::Text:
        return true;
    case DocKind::Unknown:
        break;
    }
    return false;
}

QString MismatchText(const QFileInfo& file, DocumentSniffer::Content content, bool knownSuffix)
{
    const QString what = DocumentSniffer::Describe(content);
    if (DocumentSniffer::IsUnhandledPicture(content))
        return QStringLiteral(
                   "文件“%1”是%2,这种格式不能转换为传真。请把它另存为JPEG或PNG图片后再添加。")
            .arg(file.fileName(), what);
    QString text;
    if (file.suffix().isEmpty())
        text = QStringLiteral("文件“%1”没有扩展名,它的内容是%2。").arg(file.fileName(), what);
    else if (!knownSuffix)
        text = QStringLiteral("文件“%1”的扩展名“.%2”不能识别,它的内容是%3。")
                   .arg(file.fileName(), file.suffix(), what);
    else
        text = QStringLiteral("文件“%1”的内容是%2,与它的扩展名“.%3”不符。")
                   .arg(file.fileName(), what, file.suffix());
    const QString usual = DocumentSniffer::UsualSuffix(content);
    return text + (usual.isEmpty() ? QStringLiteral("这种文件不能转换为传真。")
                                   : QStringLiteral("请把扩展名改为“%1”后再添加。").arg(usual));
}

// Whether every file of the kind begins with a mark of its format, so that
// one the sniffer knows nothing of is damaged or something else: page
// descriptions, pictures and office files, but web pages, which are text.
// LibreOffice would print any bytes named as an office file as text.
bool AlwaysMarked(const QFileInfo& file, DocKind kind)
{
    switch (kind)
    {
    case DocKind::PageDescription:
    case DocKind::Tiff:
    case DocKind::Picture:
        return true;
    case DocKind::Office:
        return OfficeFormOf(file) != OfficeForm::WebPage;
    case DocKind::Text:
    case DocKind::Unknown:
        break;
    }
    return false;
}

// Why a file's content is not what its name says, as far as its first bytes
// tell; empty when they tell nothing against it.
QString ContentRefusal(const QFileInfo& file, DocKind kind, DocumentSniffer::Content content)
{
    if (content != DocumentSniffer::Content::Unknown)
        return Fits(file, kind, content) ? QString()
                                         : MismatchText(file, content, kind != DocKind::Unknown);
    if (!AlwaysMarked(file, kind))
        return QString();
    return QStringLiteral("文件“%1”的内容不能识别,它不是“.%2”文件或已损坏。")
        .arg(file.fileName(), file.suffix());
}

// Why a file named as an office document is none, which LibreOffice would
// print as text; empty for any other. The other tools refuse bytes that are
// not theirs, and the content tells why afterwards (ExplainFailure).
QString NotOfficeText(const QString& path)
{
    if (KindOf(path) != DocKind::Office)
        return QString();
    return ContentRefusal(QFileInfo(path), DocKind::Office, DocumentSniffer::Sniff(path));
}

// The cause of a failed conversion as far as the file's content tells it;
// empty when it tells nothing more than the result code.
QString ExplainFailure(const QString& source, int result)
{
    using C = DocumentSniffer::Content;
    const C content = DocumentSniffer::Sniff(source);
    if (content == C::Unknown)
        return QString();
    const QFileInfo file(source);
    const DocKind kind = KindOf(source);
    if (!Fits(file, kind, content))
        return MismatchText(file, content, kind != DocKind::Unknown);
    if (content == C::EncryptedPdf || content == C::OfficeEncrypted)
        return QStringLiteral("文件“%1”有密码保护,无法打开。请去掉密码后再添加。")
            .arg(file.fileName());
    const bool pageOrPicture = content == C::Pdf || content == C::PostScript ||
                               content == C::Tiff || content == C::Png || content == C::Jpeg ||
                               content == C::Gif || content == C::Bmp;
    if (result == RENDERLO_OPEN_ERROR && pageOrPicture)
        return QStringLiteral("文件“%1”已损坏,无法读出其中的内容。").arg(file.fileName());
    if (result == RENDERLO_DAMAGED)
        return QStringLiteral("文件“%1”不完整或已损坏,有的页无法读出。请检查原文件后再添加。")
            .arg(file.fileName());
    return QString();
}
// An SVG drawing, by its name, or by its first bytes under a name we do
// not know: no tool here draws SVG, and its XML source is no document to
// print. (A web page with a drawing inside is a web page.)
bool IsSvg(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("svgz"))
        return true;
    if (KindOf(path) != DocKind::Unknown)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4096).contains("<svg");
}

// Each part's directories, read once; null for a part that is no classic
// TIFF. A damaged part names itself in *damaged.
bool ReadStoredPages(const std::vector<QString>& parts,
                     std::vector<std::unique_ptr<FaxTiffPages>>* stored, QString* damaged)
{
    for (const QString& part : parts)
    {
        auto pages = std::make_unique<FaxTiffPages>();
        const FaxTiffPages::Status status = pages->Open(NativeFsPath(part));
        if (status == FaxTiffPages::Status::Damaged)
        {
            qWarning("Fax not merged: %s", qPrintable(pages->ErrorString()));
            *damaged = part;
            return false;
        }
        stored->push_back(status == FaxTiffPages::Status::Read ? std::move(pages) : nullptr);
    }
    return true;
}

// A file from outside: every page's strips, and a page they cannot vouch
// for decoded.
bool WholeWhenCheckedAgain(const FaxTiffPages& part, const QString& path)
{
    return StoredPagesWhole(part, MarkUse::Ignored) || DecodedPagesWhole(path);
}

// A part taken on its mark (WholeFaxMark) has its strips digested as they
// are copied. One whose strips changed since it was marked is taken out of
// the fax again and checked as a file from outside: refused when a page is
// not whole, else copied again.
int AddStoredPart(FaxTiffWriter& writer, const FaxTiffPages& part, const QString& path)
{
    FaxTiffWriter::Stored added = writer.AddStoredPages(part, WholeFaxMark::VouchedStrips(part));
    if (added == FaxTiffWriter::Stored::Changed)
    {
        qWarning("%s changed since it was marked: its pages are checked again", qPrintable(path));
        if (!WholeWhenCheckedAgain(part, path))
            return RENDERLO_DAMAGED;
        added = writer.AddStoredPages(part, std::nullopt);
    }
    if (added == FaxTiffWriter::Stored::Failed)
    {
        qWarning("Fax not merged: %s", qPrintable(writer.ErrorString()));
        return RENDERLO_WRITE_ERROR;
    }
    return RENDERLO_OK;
}

// A part libtiff copies as stored: one taken on its mark has its strips
// digested first, and one changed since is checked as a file from outside.
bool WholeAsVouched(const FaxTiffPages& part, const QString& path)
{
    const std::optional<uint64_t> vouched = WholeFaxMark::VouchedStrips(part);
    return !vouched || StripDigest::Of(part) == vouched || WholeWhenCheckedAgain(part, path);
}

// Writes every part's pages into writer; a part found damaged is named in
// *damaged.
int WriteParts(FaxTiffWriter& writer, const std::vector<QString>& parts,
               const std::vector<std::unique_ptr<FaxTiffPages>>& stored, QString* damaged)
{
    // A single fax file is the fax: copied byte for byte by the kernel, but
    // for one taken on its mark, whose strips are checked as they are copied.
    if (parts.size() == 1 && stored[0] && stored[0]->AllPagesRawCopyable() &&
        !WholeFaxMark::VouchedStrips(*stored[0]))
        return writer.StartFromCopyOf(NativeFsPath(parts[0])) ? RENDERLO_OK : RENDERLO_WRITE_ERROR;
    // Leading parts of bilevel strip pages are copied as stored, their
    // directories written anew; libtiff takes the rest.
    size_t next = 0;
    for (; next < parts.size() && stored[next] && stored[next]->AllPagesRawCopyable(); ++next)
    {
        const int added = AddStoredPart(writer, *stored[next], parts[next]);
        if (added == RENDERLO_DAMAGED)
            *damaged = parts[next];
        if (added != RENDERLO_OK)
            return added;
    }
    for (; next < parts.size(); ++next)
    {
        if (stored[next] && !WholeAsVouched(*stored[next], parts[next]))
        {
            *damaged = parts[next];
            return RENDERLO_DAMAGED;
        }
        FaxImageFile part;
        if (!part.Open(parts[next]) ||
            !writer.AddAllPages(part, FaxTiffWriter::CopyRule::AnyBilevel))
            return RENDERLO_OPEN_ERROR;
    }
    return RENDERLO_OK;
}

// Which page of a file a merge refused is damaged, told as the conversion
// tells it; empty when no page is (its directories are).
QString DamagedPageOf(const QString& path)
{
    FaxImageFile file;
    if (!file.Open(path) || !file.ChainProblemText().isEmpty())
        return {};
    const PageChecks checks(file);
    QString problem;
    if (checks.AllReadable(file, &problem))
        problem = checks.FirstMisfitPage();
    return problem;
}

// A part whose directory chain loops, or whose strips lie beyond its end,
// stops the merge: nothing is written for it.
int JoinFiles(const std::vector<QString>& parts, const QString& output, QString* damaged,
              CRenderlo::JoinedMark mark)
{
    QString unnamed;
    damaged = damaged ? damaged : &unnamed;
    if (parts.empty())
        return RENDERLO_OPEN_ERROR;
    std::vector<std::unique_ptr<FaxTiffPages>> stored;
    if (!ReadStoredPages(parts, &stored, damaged))
        return RENDERLO_OPEN_ERROR;
    FaxTiffWriter writer(NativeFsPath(output));
    if (!writer.IsOpen())
        return RENDERLO_WRITE_ERROR;
    const int written = WriteParts(writer, parts, stored, damaged);
    if (written != RENDERLO_OK)
        return written;
    // Taken while the strips were copied; a fax libtiff wrote a page of is
    // read again for it.
    const std::optional<uint64_t> strips = writer.StoredStripsDigest();
    const int result = CommitOrFail(writer);
    if (result == RENDERLO_OK && mark == CRenderlo::JoinedMark::Whole)
    {
        const std::string path = NativeFsPath(output);
        strips ? WholeFaxMark::Put(path, *strips) : WholeFaxMark::Put(path);
    }
    return result;
}
} // namespace

CRenderlo::CRenderlo() = default;

CRenderlo::~CRenderlo()
{
    CleanAgent();
}

int CRenderlo::InitAgent(const char* printerName, const RenderloOptions& options)
{
    CleanAgent();
    auto agent = std::make_unique<RenderloAgent>();
    agent->printer = printerName ? printerName : "";
    agent->options = options;
    agent->ghostscript = ProgramRunner::FindProgram(options.ghostscript);
    agent->office = ProgramRunner::FindProgram(options.office);
    agent->python = ProgramRunner::FindProgram(options.python);
    if (agent->ghostscript.empty())
        return RENDERLO_NO_PRINTER;
    m_pAgent = std::move(agent);
    return RENDERLO_OK;
}

int CRenderlo::ConvertDoc(const char* source, const char* target)
{
    m_strFailureDetail.clear();
    if (!m_pAgent)
        return RENDERLO_NOT_READY;
    const QString from = FsPath(source);
    const QFileInfo info(from);
    if (!info.exists())
        m_strFailureDetail = GbkCodec::FromUnicode(MissingText(info));
    if (!info.isFile() || !info.isReadable())
        return RENDERLO_OPEN_ERROR;
    if (info.size() == 0)
        return RENDERLO_EMPTY_FILE;
    if (KindOf(from) == DocKind::Text && HoldsOnlyBlanks(from))
    {
        m_strFailureDetail = GbkCodec::FromUnicode(BlankText(info));
        return RENDERLO_EMPTY_FILE;
    }
    const QString undecodable = KindOf(from) == DocKind::Text ? UndecodableText(from) : QString();
    if (!undecodable.isEmpty())
    {
        m_strFailureDetail = GbkCodec::FromUnicode(undecodable);
        return RENDERLO_UNSUPPORTED;
    }
    if (IsSvg(from))
    {
        m_strFailureDetail = GbkCodec::FromUnicode(
            QStringLiteral("文件“%1”是SVG矢量图,不能转换为传真。请用浏览器或作图软件把它"
                           "导出为PNG图片或PDF文档后再添加。")
                .arg(info.fileName()));
        return RENDERLO_UNSUPPORTED;
    }
    const QString notOffice = NotOfficeText(from);
    if (!notOffice.isEmpty())
    {
        m_strFailureDetail = GbkCodec::FromUnicode(notOffice);
        return RENDERLO_OPEN_ERROR;
    }
    QString problem;
    QString refusal;
    const int result = Print(*m_pAgent, from, FsPath(target), &problem, &refusal);
    if (!refusal.isEmpty())
        m_strFailureDetail = GbkCodec::FromUnicode(refusal);
    else if (!problem.isEmpty())
        m_strFailureDetail = GbkCodec::FromUnicode(
            QStringLiteral("文件“%1”%2。请检查原文件后再添加。").arg(info.fileName(), problem));
    else if (result == RENDERLO_EMPTY_FILE)
        m_strFailureDetail = GbkCodec::FromUnicode(
            QStringLiteral("文件“%1”没有可以打印的页:文档本身完好,但它不画出任何一页。")
                .arg(info.fileName()));
    else if (result == RENDERLO_OPEN_ERROR || result == RENDERLO_UNSUPPORTED ||
             result == RENDERLO_DAMAGED)
        m_strFailureDetail = GbkCodec::FromUnicode(ExplainFailure(from, result));
    return result;
}

QString CRenderlo::RefusalOf(const QString& path)
{
    using C = DocumentSniffer::Content;
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (file.isSymLink() && !file.exists())
        return MissingText(file);
    if (!file.isFile() || !file.isReadable())
        return QStringLiteral("文件“%1”找不到或无法读取。").arg(name);
    if (file.size() == 0)
        return QStringLiteral("文件“%1”:文档是空的,没有可以转换的内容。").arg(name);
    const DocKind kind = KindOf(path);
    if (kind == DocKind::Text && HoldsOnlyBlanks(path))
        return BlankText(file);
    const C content = DocumentSniffer::Sniff(path);
    const QString refused = ContentRefusal(file, kind, content);
    if (!refused.isEmpty())
        return refused;
    if (kind == DocKind::Unknown)
        return QStringLiteral("文件“%1”:不支持该文件类型。").arg(name);
    if (kind == DocKind::Text)
        return UndecodableText(path);
    if (content == C::EncryptedPdf || content == C::OfficeEncrypted)
        return QStringLiteral("文件“%1”有密码保护,无法打开。请去掉密码后再添加。").arg(name);
    return QString();
}

namespace
{
QString DamagedText(const QString& path)
{
    return QStringLiteral("文件“%1”已损坏或不完整,无法打开。").arg(QFileInfo(path).fileName());
}

// The fax pages the conversion makes of a TIFF: a page in the fax format is
// one, any other as many as it is redrawn on (a long page cut into several).
int InspectTiff(const QString& path, QString* refusal)
{
    FaxImageFile file;
    QString problem;
    if (!file.Open(path) || !file.ChainProblemText().isEmpty() || file.PageCount() == 0 ||
        !PageChecks(file).AllReadable(file, &problem))
    {
        *refusal = DamagedText(path);
        return 0;
    }
    int pages = 0;
    for (int i = 0; i < file.PageCount(); ++i)
    {
        TIFF* tif = file.SelectPage(i);
        pages += tif && FaxTiff::IsFaxPage(tif) ? 1 : FaxTiffWriter::FaxPagesOf(file.PageInfo(i));
    }
    return pages;
}

// The fax pages the conversion lays a picture on (a long one on several).
int InspectPicture(const QString& path, QString* refusal)
{
    const bool cutJpeg =
        DocumentSniffer::Sniff(path) == DocumentSniffer::Content::Jpeg && !JpegIsComplete(path);
    // Its size and resolution, known without decoding a PNG or a JPEG.
    const PictureRows picture(path);
    if (!picture.IsReadable() || cutJpeg)
    {
        *refusal = DamagedText(path);
        return 0;
    }
    return FaxPictureLayout::PageCount(picture.Size(), picture.DotsPerMeterX(),
                                       picture.DotsPerMeterY());
}
} // namespace

int CRenderlo::InspectDoc(const QString& path, QString* refusal)
{
    *refusal = RefusalOf(path);
    if (!refusal->isEmpty() || !m_pAgent)
        return 0;
    switch (KindOf(path))
    {
    case DocKind::Tiff:
        return InspectTiff(path, refusal);
    case DocKind::Picture:
        return InspectPicture(path, refusal);
    case DocKind::PageDescription:
        break;
    case DocKind::Office:
    {
        if (m_pAgent->office.empty())
            return 0;
        ToolFolder work(QStringLiteral("job"));
        QString pdf;
        if (!work.IsValid())
            return 0;
        const int result = OfficeToPdf(*m_pAgent, path, QDir(work.Path()), &pdf, refusal);
        if (!refusal->isEmpty())
            return 0;
        if (result == RENDERLO_TIMEOUT)
            return 0; // stopped, or slow: the conversion will tell
        const int pages = result == RENDERLO_OK ? PdfPageCount(*m_pAgent, pdf) : 0;
        if (pages <= 0)
            *refusal = DamagedText(path);
        return pages;
    }
    case DocKind::Text:
    case DocKind::Unknown:
        return 0;
    }
    if (!IsPdf(path))
        return 0;
    const int pages = PdfPageCount(*m_pAgent, path);
    if (pages <= 0)
        *refusal = DamagedText(path);
    return pages;
}

std::string CRenderlo::TakeFailureDetail()
{
    std::string detail;
    detail.swap(m_strFailureDetail);
    return detail;
}

int CRenderlo::TiffMerge(const char* first, const char* second, const char* output)
{
    return TiffJoin({first ? first : "", second ? second : ""}, output);
}

int CRenderlo::TiffJoin(const std::vector<std::string>& parts, const char* output, JoinedMark mark)
{
    std::vector<QString> paths;
    for (const std::string& part : parts)
        paths.push_back(FsPath(part.c_str()));
    m_strFailureDetail.clear();
    QString damaged;
    const int result = JoinFiles(paths, FsPath(output), &damaged, mark);
    if (!damaged.isEmpty())
    {
        const QString page = DamagedPageOf(damaged);
        m_strFailureDetail = GbkCodec::FromUnicode(
            page.isEmpty()
                ? QStringLiteral("文件“%1”已损坏或不完整,无法合并。请检查原文件后再添加。")
                      .arg(QFileInfo(damaged).fileName())
                : QStringLiteral("文件“%1”%2,无法合并。请检查原文件后再添加。")
                      .arg(QFileInfo(damaged).fileName(), page));
    }
    return result;
}

bool CRenderlo::IsFaxFileAsIs(const char* source)
{
    const QString from = FsPath(source);
    return KindOf(from) == DocKind::Tiff && IsWholeFaxFile(from);
}

int CRenderlo::GetTiffPageCount(const char* path)
{
    return FaxImageFile::CountPages(FsPath(path));
}

void CRenderlo::CleanAgent()
{
    m_pAgent.reset();
}

void CRenderlo::WarmUp(const RenderloOptions& options)
{
    const OfficeServer::Tools tools = {ProgramRunner::FindProgram(options.office),
                                       ProgramRunner::FindProgram(options.python)};
    if (!tools.office.empty() && !tools.python.empty())
        OfficeServer::Shared().WarmUp(tools);
    WarmUpGhostscript(options);
}

void CRenderlo::WarmUpGhostscript(const RenderloOptions& options)
{
    GhostscriptServer::Job job;
    job.ghostscript = ProgramRunner::FindProgram(options.ghostscript);
    job.options = GhostscriptDevice(CjkFontOf(options));
    job.prologue = GhostscriptPageFit::Prologue();
    if (options.keepGhostscripts && !job.ghostscript.empty())
        GhostscriptServer::Shared().Prepare(job);
}

void CRenderlo::RemoveLeftovers()
{
    ToolFolder::RemoveStale();
}
