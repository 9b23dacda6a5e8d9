#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <memory>
#include <string>

class DownloadCheckWorker;
class QFile;

// Fetches the image of one fax from the server into its box folder (or, for
// a fax in the server's conversion pool, into the created fax's image). The
// pieces go to the path plus ".tmp", which takes the final name only once
// the last piece is written, so a half download is never taken for an image.
//
// What the server sends is bounded: no piece may name another fax's id,
// the image may not grow past the size the fax's information declared nor
// past kMaxImageBytes, and the finished file must read as a TIFF (checked
// on a worker thread, DownloadCheckWorker) before it replaces anything. A download that fails any
// of these, or ends unfinished, tells the user and removes its ".tmp" file.
class CobjtDownloadFax : public CInterfaceTask
{
public:
    // No fax image comes near this; a larger one is the server's fault.
    static constexpr int64_t kMaxImageBytes = 200LL * 1024 * 1024;

    CobjtDownloadFax();
    ~CobjtDownloadFax() override;

    // The most bytes a download may bring for a fax whose information
    // declares this size (0: unknown).
    static int64_t SizeLimit(int64_t declared);

    uint32_t m_nFaxId = 0;  // server fax id, or server_cov_seq for box kind 3
    int32_t m_nBoxKind = 0; // 0 received, 1 sent, 2 marketing, 3 conversion pool

    // Pieces in proportion to the size allowed: a server that sends empty
    // or tiny pieces without end is stopped.
    InterimAnswerBudget GetInterimBudget() const override;

protected:
    void Process(int kind, void* data, int length) override;
    // The server left the request unanswered: the user is told so.
    void OnTimeout() override;
    void OnAnswerLimit() override;

private:
    void Start();
    std::string TargetPath() const;
    void OnContentAck(const void* data, int length);
    bool WritePiece(const std::string& data);
    void Fail(int callref, const char* reason);
    // Tells the user why and removes the partial file.
    void GiveUp(const char* reason);
    void RemoveTemporary();
    void CheckFile(int callref);
    void FileChecked();
    void RecordConvertedImage(int pages);
    void PostProgress(int state, int bytes);

    std::unique_ptr<QFile> m_pOutFile;
    std::string m_strFilePath;
    int64_t m_nWritten = 0;
    int64_t m_nLimit = kMaxImageBytes;
    // Checks the finished file off the GUI thread; the download waits.
    std::unique_ptr<DownloadCheckWorker> m_pCheck;
};
