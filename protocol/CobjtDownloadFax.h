#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <memory>
#include <string>

class QFile;

// Fetches the image of one fax from the server into its box folder (or, for
// a fax in the server's conversion pool, into the created fax's image). The
// pieces go to the path plus ".tmp", which takes the final name only once
// the last piece is written, so a half download is never taken for an image.
class CobjtDownloadFax : public CInterfaceTask
{
public:
    CobjtDownloadFax();
    ~CobjtDownloadFax() override;

    uint32_t m_nFaxId = 0;  // server fax id, or server_cov_seq for box kind 3
    int32_t m_nBoxKind = 0; // 0 received, 1 sent, 2 marketing, 3 conversion pool

protected:
    void Process(int kind, void* data, int length) override;

private:
    void Start();
    std::string TargetPath() const;
    void OnContentAck(const void* data, int length);
    bool FinishFile(int callref);
    void RecordConvertedImage();
    void PostProgress(int state, int bytes);

    std::unique_ptr<QFile> m_pOutFile;
    std::string m_strFilePath;
    int64_t m_nWritten = 0;
};
