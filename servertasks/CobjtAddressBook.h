#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <string>
#include <vector>

struct LINE_MSG_HEAD;
class CObjAddressBookDB;

// One synchronisation session of the personal address book with the
// server: anchors are swapped, a session is opened, the personal contacts
// not yet uploaded go up one per answer (each marked uploaded on the
// server's 200), records the server sends are stored, and the session is
// closed; the task then ends by its time limit.
class CobjtAddressBook : public CInterfaceTask
{
public:
    CobjtAddressBook();

    // Set by the creator before the task is queued.
    int32_t m_nLocalSyncAnchor = 0;
    int32_t m_nOpCode = 0;
    int32_t m_nListB = 0;
    int32_t m_nSyncType = 0; // contacts go up only at 2 or below
    int32_t m_nAddrlistType = 0;

protected:
    void Process(int kind, void* data, int length) override;

private:
    void OnAnchors(const uint8_t* message, int length);
    void OnSession(const uint8_t* message, int length);
    void OnUploaded(const uint8_t* message, int length);
    void OnServerRecord(const uint8_t* message, int length);
    void SendAnchors();
    void OpenSession();
    void UploadNext();
    // The upload request packed into one frame; empty when it does not fit.
    std::vector<uint8_t> UploadFrame(int peopleId, const std::string& xml) const;
    void CloseSession();
    void Refused(int result);
    CObjAddressBookDB* Book() const;

    int32_t m_nCallRef = -1; // the session's
    int32_t m_nServerSyncAnchor = 0;
    // The contact whose upload awaits its answer, with its full id: the wire
    // carries only its low 16 bits, and personal ids go above 65535.
    int m_nUploadingPeopleId = 0;
    // Contacts up to this id were offered in this session (sent or passed over).
    int m_nLastOfferedPeopleId = 0;
};
