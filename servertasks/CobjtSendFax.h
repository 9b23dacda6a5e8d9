#pragma once

#include "CInterfaceTask.h"
#include "FaxImageMaker.h"
#include "PieceOutbox.h"
#include "UploadLookup.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class QFile;
struct FAX_INFO_RECV;
struct LINE_MSG_Fax_Up_Info;

// Hands one local fax to the server: a created fax (to its recipients, as a
// marketing fax, or into the server's conversion pool) or a fax the modem
// received. Announces it with one Fax_Up_Info per 32 recipients, streams the
// content files in pieces of 800 bytes, as many per write as the connection
// has room for, and
// moves the local record to the id the server gives it only when the server
// confirms the whole content. The one call reference of the upload is kept
// alive piece by piece, so a slow upload still hears the final answer.
//
// A fax goes up once: before its last piece goes, the created fax or the
// modem fax notes when its upload began, since from then on the server may
// keep it; an upload that starts while that note stands (the answer was
// lost to a crash or a cut line) first looks for the fax in the server's
// box (UploadLookup) and sends it only when it is not there. Once the
// server has taken the fax it is never marked to be sent again, and its id
// never replaces another fax stored under it (that one is set aside). A
// modem fax the server took is marked as on the server before it takes the
// server's id, so it never goes twice, and becomes one fax with the
// server's copy a list sync stored first.
class CobjtSendFax : public CInterfaceTask
{
public:
    CobjtSendFax();
    ~CobjtSendFax() override;

    static constexpr int kPieceSize = 800;
    static constexpr size_t kNumbersPerInfo = 32;

    // Local id, box kind (0 modem fax, 4 created fax), the option byte, the
    // server-side conversion and the conversion-pool-only switch.
    void SetFaxSource(uint32_t faxId, int32_t boxKind, uint8_t option, bool serverConvert,
                      bool toConvertPool);
    uint32_t GetFaxId() const { return m_nFaxId; }
    int32_t GetBoxKind() const { return m_nBoxKind; }
    // The same upload from the start: the local record moves only when the
    // server has confirmed the whole content, so it can simply be redone.
    std::unique_ptr<CInterfaceTask> CloneForRetry() const override;

protected:
    void Process(int kind, void* data, int length) override;
    void OnTimeout() override;

private:
    bool IsSentCreatedFax() const;
    bool MayBeKeptTwice() const;
    bool StartLookup();
    bool EarlierUpload(uint32_t began, UploadMatch::Facts* sought) const;
    void LookupAnswered(const UploadLookup::Verdict& verdict);
    void TellUndecided(const std::string& reason);
    void StartUpload();
    bool initialize();
    void ImageMade();
    void Announce();
    bool CheckPages();
    bool CollectFiles();
    bool CollectCreatedFaxFiles(const std::string& image);
    bool ReadRecord();
    void PlanCoverPage(FaxImageMaker::Job* job);
    void UseCoveredImage(const std::string& covered, int pages);
    void EndAllUploads();
    void SetAsideRefused(const std::string& reason);
    void SendNextFrame();
    void Transmit(const std::vector<uint8_t>& frame);
    void FillUpInfo(LINE_MSG_Fax_Up_Info& msg);
    void FitSubject(LINE_MSG_Fax_Up_Info& msg);
    void SendUpInfo();
    void SendPieces();
    bool AppendPiece(qint64* position, bool* fileEnded);
    bool OpenFrontFile();
    void OnAnswer(const void* data, int length);
    void OnUpInfoAck(const void* data, int length);
    void OnUpContAck(const void* data, int length);
    void OnProcess(const void* data, int length);
    void TakeServerId(uint32_t serverId, int poolType);
    void MoveModemFax(uint32_t serverId);
    void RenumberModemFax(FAX_INFO_RECV fax, uint32_t serverId);
    void JoinSyncedModemFax(uint32_t serverId);
    void MoveToConvertPool(uint32_t serverId);
    void MoveCreatedFax(uint32_t serverId, int poolType);
    UploadMatch::Facts WhatWentUp(const FAX_INFO_CREATE& created) const;
    bool SetAsideStoredFax(uint32_t serverId, int poolType);
    void KeepSentImage(const FAX_INFO_CREATE& created, uint32_t serverId, int poolType);
    void NoteWholeUploadSent();
    int CurrentFileNo() const;

    uint32_t m_nFaxId = 0;
    int32_t m_nBoxKind = 0;
    uint8_t m_cFaxOption = 0;
    bool m_bServerConvert = false;
    bool m_bToConvertPool = false;
    uint8_t m_cPoolType = 0;
    bool m_bConvertOnServer = false;
    bool m_bGroupSend = false;
    bool m_bLocalImage = false;
    uint8_t m_cSecret = 0;
    uint8_t m_cSecRecv = 0;
    std::string m_strCaller;
    std::string m_strCountry;
    std::string m_strProvince;
    std::string m_strCity;
    std::string m_strVocation;
    std::string m_strSubject;
    uint32_t m_nTimeFix = 0;
    std::list<std::string> m_listNumbers;
    uint16_t m_nPages = 0;
    uint32_t m_nFaxSize = 0;
    int32_t m_nMoneyTotal = 0;
    int32_t m_nSuccessTotal = 0;
    std::list<std::string> m_listFiles;
    std::vector<std::string> m_vecAllFiles; // every content file, for the types
    std::unique_ptr<QFile> m_pFile;
    int32_t m_nFileSize = 0;
    int32_t m_nContentState = 0; // 0 not started, 1 streaming, 2 all streamed
    int32_t m_nSegment = 0;
    int32_t m_nCallRef = 0;
    int32_t m_nFileCount = 0;
    PieceOutbox m_outbox;
    // The frames of the pieces one write hands over (reused).
    std::vector<uint8_t> m_run;
    std::string m_strCoveredImage; // the cover and the image, when the fax has a cover
    // Attachments changed since the image was made: converted again first.
    std::vector<std::string> m_convertFrom;
    // Makes the image and its cover off the GUI thread; the upload waits.
    std::unique_ptr<FaxImageMaker> m_pImageWorker;
    // When this upload (or the earlier one looked for) began, seconds since 1970.
    uint32_t m_nUploadBegan = 0;
    // While an earlier upload is looked for on the server.
    std::unique_ptr<UploadLookup> m_pLookup;
    // The fax was found on the server: none of it was sent by this task.
    bool m_bFoundOnServer = false;
};
