#pragma once

#include "CInterfaceTask.h"
#include "PieceOutbox.h"

#include <cstdint>
#include <memory>
#include <string>

class QFile;
class QSaveFile;
struct LINE_IE_FLAGGED;

// Fetches the account's personalised voice prompt (mode 1) into
// "voice.rar" of the user's folder, or uploads one from a file (mode 0) in
// pieces of 800 bytes, one after each completed socket write, on one call
// reference kept alive piece by piece.
class CobjtFaxVoice : public CInterfaceTask
{
public:
    static constexpr int kPieceBytes = 800;

    CobjtFaxVoice();
    ~CobjtFaxVoice() override;

    // Where a fetched prompt is kept: the user's folder + "voice.rar".
    std::string FetchedVoicePath() const;

    uint8_t m_cMode = 1; // 1 fetch, 0 upload
    int32_t m_nVoiceKind = -1;
    int32_t m_nVoiceMode = -1;
    std::string m_strUploadFile;

    // A prompt comes in pieces: a few thousand, a few megabytes at most.
    InterimAnswerBudget GetInterimBudget() const override;

protected:
    void Process(int kind, void* data, int length) override;

private:
    void OnFetchAnswer(const uint8_t* message, int length);
    void OnUploadAnswer(const uint8_t* message, int length);
    void SendFetchRequest();
    void StartUpload();
    void SendNextUploadFrame();
    void SendUploadPiece();
    void EndUpload(const char* reason);
    bool StoreFetchedPiece(const LINE_IE_FLAGGED& piece);

    std::unique_ptr<QFile> m_pUpload;
    std::unique_ptr<QSaveFile> m_pFetched;
    int64_t m_nFileSize = 0;
    int32_t m_nCallRef = 0;
    int32_t m_nUploadState = 0; // 2 once the last piece is sent
    PieceOutbox m_outbox;
};
