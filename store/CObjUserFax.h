#pragma once

#include "CMarkup.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The send-fax store of earlier clients, read once to move its waiting faxes
// into "FaxInfo.db": the index "UserFax.index" of 348-byte records in the
// user folder, the detail files "Expand<id / 3000>.xml" beside it, and the
// images "files/<id as %010u>.tif".
//
// Only read: nothing of the legacy store is created, changed or removed, and
// a detail file that does not load is taken as having no entries.

// One record of the index, the fields the client reads.
struct USER_FAX_RECORD
{
    static constexpr size_t kSize = 348;

    uint32_t id = 0;       // 0 marks a free slot
    uint32_t time_up = 0;  // time of saving
    uint32_t fax_size = 0; // image size in bytes
    uint32_t time_fix = 0; // timed sending, 0 = none
    uint16_t pages = 0;
    uint8_t secret_ind = 0;
    uint16_t flags = 0;  // bit 0: not to import; 2: waiting to be sent
    std::string subject; // GBK

    // The record from its 348 bytes (little-endian numbers).
    static USER_FAX_RECORD FromBytes(const char* bytes);
};

// What a fax's detail entry holds.
struct StuFaxExpand
{
    struct People
    {
        uint8_t State = 0;
        uint8_t Error = 0;
        int32_t RetryTime = 0;
        std::string Num;
    };

    std::string AccessMD5;
    std::vector<std::string> paths; // attachments, with '/' between folders
    std::vector<People> people;
    std::string Country;
    std::string Province;
    std::string City;
    std::string Vocation;
    int32_t MakCount = 0;
    int32_t MakSendNum = 0;
    int32_t MakSuccessNum = 0;
    int32_t MakBillNum = 0;
    int32_t MakCharge = 0;
};

class CObjUserFax;

// Walks the index from its start, over the free slots.
class CObjUserFaxCursor
{
public:
    explicit CObjUserFaxCursor(CObjUserFax* owner) : m_pOwner(owner) {}
    // The next record in use; false when no whole record is left (a shorter
    // piece at the end of the file is not a record).
    bool ReadNext(USER_FAX_RECORD* out);

private:
    CObjUserFax* m_pOwner;
    uint64_t m_nPosition = 0;
};

class CObjUserFax
{
public:
    // An index that is missing or cannot be read gives a store without faxes.
    explicit CObjUserFax(const std::string& indexPath);
    virtual ~CObjUserFax();
    CObjUserFax(const CObjUserFax&) = delete;
    CObjUserFax& operator=(const CObjUserFax&) = delete;

    // The folder the detail files and images are found in (GBK, ending '/').
    void SetUserDir(const std::string& userDir) { m_strUserDir = userDir; }

    // A new cursor at the start of the index (the previous one ends).
    CObjUserFaxCursor* BeginRead();

    std::string GetTiffPath(uint32_t id) const;
    // The fax's details; false when its detail file or its entry is missing.
    bool ReadExpand(uint32_t id, StuFaxExpand* out);
    // Keeps the id's detail file in memory; its path, or empty for id 0.
    std::string LoadExpandFile(uint32_t id);
    // Moves to the id's entry of the loaded detail file.
    bool FindExpandEntry(uint32_t id);

private:
    friend class CObjUserFaxCursor;
    bool ReadRecordAt(uint64_t position, char* bytes);
    void IndexExpandFile();
    void ReadPeople(StuFaxExpand* out);
    void ReadAccessory(StuFaxExpand* out);
    void ReadMarketing(StuFaxExpand* out);

    std::string m_strUserDir;
    std::ifstream m_index;
    CMarkup m_expand;
    int64_t m_nExpandBucket = -1; // the detail file in m_expand; -1 = none
    std::unique_ptr<CObjUserFaxCursor> m_pCursor;
};
