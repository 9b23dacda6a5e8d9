#pragma once

#include "CRenderlo.h"
#include "IDocConverter.h"
#include "PrintSpooler.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Result of a conversion: 0 success; the other values are failure codes, the
// low ones reported by the converter and these set by the wrapper itself.
enum CONVERT_RESULT
{
    CONVERT_OK = 0,
    CONVERT_PRINTER_MISSING = 17,
    CONVERT_ATTACHMENT_MISSING = 18,
    CONVERT_BAD_OUTPUT = 19,
    CONVERT_NOT_COPIED = 20,
    CONVERT_NO_DOCUMENTS = 21,
    CONVERT_CANCELLED = IDocConverter::kCancelled,
};

// Turns the attachments of a fax (office documents, PDFs, pictures) into one
// multi-page fax TIFF: they are printed through the virtual printer "eFax"
// side by side, as many at a time as the machine has cores, each into a part
// file of a private folder in the work folder; the fax is then written once
// from the parts in list order, their pages copied as they are. A fax TIFF
// attachment joins without a copy of its own. One object serves one
// conversion at a time. Paths are local code page byte strings.
class CObjDocConvert
{
public:
    // workFolder ends with '/'; the callers give the program folder.
    explicit CObjDocConvert(std::string workFolder);

    // Converts the documents into target; 0 on success, else a failure code
    // and a failure text for TakeErrorText: the code and its text, or what
    // the converter could tell of the cause when it could. The target is
    // replaced only by a complete file; after a failure it is as it was.
    int Convert(const std::vector<std::string>& documents, const std::string& target);

    // From any thread: the conversion under way stops its tools at once and
    // returns CONVERT_CANCELLED; a Convert that starts later does the same.
    void Cancel();
    // Called from the converting threads as each document starts and ends,
    // and as the pages of a long PDF are printed.
    void SetProgress(std::function<void(const ConvertProgress&)> progress)
    {
        m_progress = std::move(progress);
    }

    // The failure text of the last Convert, cleared by taking it.
    std::string TakeErrorText();

    // The text of a result code (GBK); the code's absolute value picks it.
    static std::string GetResultText(int code);

    // One document with a converter of its own: no merging, no checks, no
    // failure text.
    static int ConvertOne(const std::string& source, const std::string& target,
                          const RenderloOptions& options = RenderloOptions());

    // Seams for tests: where the converter finds its tools, and the print
    // system asked whether the printer is still there.
    void SetAgentOptions(const RenderloOptions& options) { m_agentOptions = options; }
    void SetSpooler(const PrintSpooler& spooler) { m_spooler = spooler; }

    static const char* const kPrinterName; // "eFax"

    // How many documents are printed at the same time: the number of cores.
    void SetParallelism(int documents) { m_parallelism = documents; }
    // Whether a long or heavy PDF is printed in page ranges side by side
    // with the cores its fax's other attachments leave (on unless set).
    void SetSplitLongPdfs(bool split) { m_bSplitLongPdfs = split; }

private:
    struct Failure;
    int ConvertAll(const std::vector<std::string>& documents, const std::string& partsFolder,
                   std::vector<std::string>* parts, Failure* failure);
    void Tell(const std::string& document, size_t index, size_t count, int pagesDone, int page = 0,
              int pages = 0) const;

    int m_parallelism;
    bool m_bSplitLongPdfs = true;
    std::string m_strError;
    std::string m_strWorkFolder;
    RenderloOptions m_agentOptions;
    PrintSpooler m_spooler;
    std::function<void(const ConvertProgress&)> m_progress;
    // Cancel's reach into a conversion under way (held apart, so the
    // converter can still be moved).
    struct CancelState
    {
        std::mutex mutex;
        bool cancelled = false;
        std::atomic<bool>* runningStop = nullptr; // the documents' stop flag
    };
    std::unique_ptr<CancelState> m_cancel = std::make_unique<CancelState>();
};
