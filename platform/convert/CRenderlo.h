#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Result codes of the conversion calls. The texts that go with them belong to
// the conversion wrapper above; only the numbers are fixed here.
enum RENDERLO_RESULT
{
    RENDERLO_OK = 0,
    RENDERLO_TIMEOUT = 3,       // a tool ran past its time limit and was stopped
    RENDERLO_INTERNAL = 4,      // a tool could not be started
    RENDERLO_EMPTY_FILE = 5,    // the document has no content at all
    RENDERLO_NO_OFFICE = 6,     // an office document, and no LibreOffice here
    RENDERLO_DAMAGED = 7,       // a TIFF with a page that does not decode (cut short, damaged)
    RENDERLO_OPEN_ERROR = 9,    // unreadable, damaged or password-protected document
    RENDERLO_NOT_READY = 11,    // called before a successful InitAgent
    RENDERLO_NO_PRINTER = 12,   // Ghostscript, our printer, is not installed
    RENDERLO_WRITE_ERROR = 13,  // the target could not be written
    RENDERLO_UNSUPPORTED = 14,  // a file type we cannot print
    RENDERLO_TOOL_CRASHED = 15, // a tool died on a signal
};

// The further settings of InitAgent: where the tools are and how long one run
// of a tool may take.
struct RenderloOptions
{
    std::string ghostscript = "gs";
    std::string office = "soffice";
    // The Python whose UNO module talks to LibreOffice (Debian's
    // python3-uno); without it every office document starts a LibreOffice
    // of its own.
    std::string python = "/usr/bin/python3";
    // The TrueType font that stands in for CJK fonts a PDF does not carry;
    // empty: the one fontconfig offers (CjkFont).
    std::string cjkFont;
    int timeoutMs = 120000;
    // Set from another thread to end a conversion early: the tool it runs is
    // stopped as at its time limit (RENDERLO_TIMEOUT).
    const std::atomic<bool>* stop = nullptr;
    // Ghostscripts one PDF may use side by side: a long or heavy one is
    // printed in page ranges at the same time (PdfRangePlan). 1: never split.
    int pageRangeJobs = 1;
    // Whether a whole PDF goes to a Ghostscript kept running between
    // documents (GhostscriptServer) rather than one started for it.
    bool keepGhostscripts = true;
    // Told from a watching thread while a PDF prints (PageWatch): its pages
    // printed so far and its pages (0 when not counted: a PDF too small to
    // be worth a count). Unset: nothing is watched.
    std::function<void(int printed, int pages)> pageProgress;
};

// What InitAgent prepared (tools found, LibreOffice's private profile).
struct RenderloAgent;

// Turns documents into fax TIFF files (1728 dots wide, 204 x 196 dpi, G3, one
// strip per page): PDF and PostScript through Ghostscript's fax device, with
// a CJK font standing in for the ones a PDF names without carrying;
// pictures laid out at the fax resolution and made bilevel; office documents
// through LibreOffice to PDF first, one LibreOffice serving the whole program
// run (OfficeServer). Also merges fax files and counts their pages. All
// paths are byte strings in the local code page.
class CRenderlo
{
public:
    CRenderlo();
    ~CRenderlo(); // releases what InitAgent prepared, also without CleanAgent

    CRenderlo(const CRenderlo&) = delete;
    CRenderlo& operator=(const CRenderlo&) = delete;

    // Ready to print for printerName when Ghostscript is there: 0, else
    // RENDERLO_NO_PRINTER. LibreOffice is optional; without it only office
    // documents fail (RENDERLO_NO_OFFICE).
    int InitAgent(const char* printerName, const RenderloOptions& options = RenderloOptions());

    // Writes source as a fax TIFF at target. On failure target is left as it
    // was: the file appears only complete.
    int ConvertDoc(const char* source, const char* target);

    // What the last failed ConvertDoc could tell of the cause beyond its
    // result code (a file whose content is not what its name says, a PDF
    // with a password, a damaged picture), for the user, in the local code
    // page; empty when nothing. Cleared by taking it.
    std::string TakeFailureDetail();

    // Why the converter would refuse the file at path (a file-system path),
    // told without converting it, so a file can be refused when it is
    // added: missing or unreadable, empty, a type it does not take, or
    // content other than its name says. Names the file; empty when the file
    // may be tried (it can still fail in conversion, a damaged PDF say).
    static QString RefusalOf(const QString& path);

    // Opens the file at path (a file-system path) as its conversion would
    // and counts its pages, writing no fax pages: a PDF through Ghostscript,
    // an office document printed to PDF by LibreOffice, a TIFF's pages
    // decoded, a picture's header read. The pages, 0 when they were not
    // counted (PostScript, text, no LibreOffice here); *refusal tells why
    // the file cannot be sent (RefusalOf's reasons, a damaged or unreadable
    // file), empty when it can. Takes as long as the tools take: for
    // workers. Needs InitAgent.
    int InspectDoc(const QString& path, QString* refusal);

    // Writes the pages of first followed by those of second to output.
    // Bilevel pages keep their compressed data; nothing is decoded for them.
    int TiffMerge(const char* first, const char* second, const char* output);
    // What a join leaves on its output.
    enum class JoinedMark
    {
        None,
        // Every part was made by this converter or found whole by
        // IsFaxFileAsIs: the output carries the mark (WholeFaxMark), with
        // the digest of its strips taken as they were written.
        Whole,
    };
    // The same for any number of files, in order: output is written once.
    // A part taken on its mark has its strips checked against the mark as
    // they are copied; one changed since is checked whole again, and
    // refused (RENDERLO_DAMAGED, the file named) when a page is not.
    int TiffJoin(const std::vector<std::string>& parts, const char* output,
                 JoinedMark mark = JoinedMark::None);

    // True when source is a fax TIFF that ConvertDoc would pass on byte for
    // byte (every page already in the fax format and whole): it can join the
    // fax as it is, without a converted copy. A fax file this client wrote
    // is taken on its mark (WholeFaxMark) without reading its strips: only
    // TiffJoin, which checks them against the mark, may take it so.
    bool IsFaxFileAsIs(const char* source);

    // Pages of a TIFF file, as the fax image reader counts them
    // (FaxImageFile::CountPages); 0 when it is missing or unreadable.
    int GetTiffPageCount(const char* path);

    void CleanAgent();

    // Starts the LibreOffice that serves office documents, and a kept
    // Ghostscript, in the background, so that the next document need not
    // wait for them (the user is composing a fax, a print job has come).
    // Returns at once; nothing happens for a tool that is not installed.
    // LibreOffice stops again after a few idle minutes, Ghostscript after
    // one.
    static void WarmUp(const RenderloOptions& options = RenderloOptions());
    // The Ghostscript part of WarmUp alone, for documents that need no office
    // suite (PDF, pictures): returns at once.
    static void WarmUpGhostscript(const RenderloOptions& options = RenderloOptions());

    // Removes the private folders (LibreOffice profiles, Ghostscript and job
    // folders) that earlier runs of this user left in the user's private
    // folder (or, earlier versions, the temporary folder) when they were
    // killed. Called once at the program's start.
    static void RemoveLeftovers();

private:
    std::unique_ptr<RenderloAgent> m_pAgent;
    std::string m_strFailureDetail;
};
