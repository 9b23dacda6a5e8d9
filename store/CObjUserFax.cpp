/*
 * Reads the legacy send-fax store. A cursor walks the binary index in 348-byte steps through
 * ReadRecordAt, and FromBytes decodes each record. Details are looked up per id in the XML file of
 * its 3000-id bucket. One such file is kept loaded in m_expand, with its entries indexed by Seq on
 * load, so each lookup is a saved-position restore that ReadExpand then reads from.
 */
#include "CObjUserFax.h"

#include "Constants.h"
#include "FileUtil.h"
#include "GbkText.h"
#include "StrUtil.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The bucket of an id is id / 3000, so id 7501 reads "Expand2.xml".
constexpr uint32_t kIdsPerExpandFile = 3000;

// Little-endian: bytes 01 02 00 00 give 513.
uint32_t Read32(const char* bytes, size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes + at);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t Read16(const char* bytes, size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes + at);
    return uint16_t(b[0] | b[1] << 8);
}

int32_t AttribInt(const CMarkup& doc, const char* name)
{
    return std::atoi(doc.GetChildAttrib(name).c_str());
}
} // namespace

USER_FAX_RECORD USER_FAX_RECORD::FromBytes(const char* bytes)
{
    // Numbers sit at offsets 0, 4, 8, 12, 24, 26 and 28. The subject runs from byte 34 to its
    // first NUL, or to the record's end at most 314 bytes later.
    constexpr size_t kSubjectAt = 34;
    USER_FAX_RECORD record;
    record.id = Read32(bytes, 0);
    record.time_up = Read32(bytes, 4);
    record.fax_size = Read32(bytes, 8);
    record.time_fix = Read32(bytes, 12);
    record.pages = Read16(bytes, 24);
    record.secret_ind = uint8_t(bytes[26]);
    record.flags = Read16(bytes, 28);
    const char* subject = bytes + kSubjectAt;
    record.subject.assign(subject, strnlen(subject, kSize - kSubjectAt));
    return record;
}

bool CObjUserFaxCursor::ReadNext(USER_FAX_RECORD* out)
{
    char bytes[USER_FAX_RECORD::kSize];
    while (m_pOwner->ReadRecordAt(m_nPosition, bytes))
    {
        // The position moves past every whole record read, so a free slot with id 0 is skipped and
        // the loop goes on.
        m_nPosition += USER_FAX_RECORD::kSize;
        USER_FAX_RECORD record = USER_FAX_RECORD::FromBytes(bytes);
        if (record.id != 0)
        {
            *out = std::move(record);
            return true;
        }
    }
    return false;
}

CObjUserFax::CObjUserFax(const std::string& indexPath)
    : m_index(NativePath(indexPath), std::ios::binary)
{
}

CObjUserFax::~CObjUserFax() = default;

CObjUserFaxCursor* CObjUserFax::BeginRead()
{
    m_index.clear();
    // Replacing the cursor destroys the one that an earlier call returned.
    m_pCursor = std::make_unique<CObjUserFaxCursor>(this);
    return m_pCursor.get();
}

bool CObjUserFax::ReadRecordAt(uint64_t position, char* bytes)
{
    if (!m_index.is_open())
        return false;
    // A short read at the end sets failbit, which would make the next seekg fail unless it is
    // cleared.
    m_index.clear();
    m_index.seekg(std::streamoff(position));
    m_index.read(bytes, std::streamsize(USER_FAX_RECORD::kSize));
    return m_index.gcount() == std::streamsize(USER_FAX_RECORD::kSize);
}

std::string CObjUserFax::GetTiffPath(uint32_t id) const
{
    // Id 42 gives "0000000042.tif" under DIR_FILES; id 0 gives only the folder path.
    return m_strUserDir + DIR_FILES + (id == 0 ? std::string() : FormatString("%010u.tif", id));
}

std::string CObjUserFax::LoadExpandFile(uint32_t id)
{
    if (id == 0)
        return std::string();
    const int64_t bucket = id / kIdsPerExpandFile;
    const std::string path = m_strUserDir + FormatString("Expand%d.xml", int(bucket));
    if (bucket != m_nExpandBucket)
    {
        // A file that is missing or does not load gives no entries; it is
        // never written over, so whatever it holds can still be recovered.
        if (m_expand.Load(path))
            IndexExpandFile();
        else
            m_expand.SetDoc(std::string());
        // The bucket is noted even after a failed load, so later ids of the same bucket do not
        // retry the file.
        m_nExpandBucket = bucket;
    }
    m_expand.ResetPos();
    return path;
}

void CObjUserFax::IndexExpandFile()
{
    // Remember where each fax's entry is, by its id, so a file of 3000
    // entries is searched once and not once per fax.
    m_expand.ResetPos();
    if (!m_expand.FindElem("Root"))
        return;
    m_expand.IntoElem();
    while (m_expand.FindElem("I"))
    {
        const std::string seq = m_expand.GetAttrib("Seq");
        // Entries without a Seq are not indexed. FindExpandEntry matches the id's decimal text, so
        // an entry with Seq "042" is never found for id 42.
        if (!seq.empty())
            m_expand.SavePos(seq);
    }
}

bool CObjUserFax::FindExpandEntry(uint32_t id)
{
    return m_expand.RestorePos(std::to_string(id));
}

bool CObjUserFax::ReadExpand(uint32_t id, StuFaxExpand* out)
{
    if (LoadExpandFile(id).empty() || !FindExpandEntry(id))
        return false;
    // The details are built apart and moved in, so *out is untouched on false. Each part resets
    // the child position first, so the order of the parts in the entry does not matter.
    StuFaxExpand details;
    ReadPeople(&details);
    ReadAccessory(&details);
    ReadMarketing(&details);
    *out = std::move(details);
    return true;
}

void CObjUserFax::ReadPeople(StuFaxExpand* out)
{
    m_expand.ResetChildPos();
    if (!m_expand.FindChildElem("People"))
        return;
    m_expand.IntoElem();
    while (m_expand.FindChildElem("I"))
    {
        StuFaxExpand::People people;
        people.Num = m_expand.GetChildAttrib("Num");
        people.State = uint8_t(AttribInt(m_expand, "State"));
        people.Error = uint8_t(AttribInt(m_expand, "Error"));
        people.RetryTime = AttribInt(m_expand, "RetryTime");
        out->people.push_back(people);
    }
    m_expand.OutOfElem();
}

void CObjUserFax::ReadAccessory(StuFaxExpand* out)
{
    m_expand.ResetChildPos();
    if (!m_expand.FindChildElem("Accessory"))
        return;
    out->AccessMD5 = m_expand.GetChildAttrib("AccessMD5");
    m_expand.IntoElem();
    while (m_expand.FindChildElem("I"))
        out->paths.push_back(GbkPathWithSlashes(m_expand.GetChildAttrib("Path")));
    m_expand.OutOfElem();
}

void CObjUserFax::ReadMarketing(StuFaxExpand* out)
{
    m_expand.ResetChildPos();
    if (!m_expand.FindChildElem("Marketing"))
        return;
    out->Country = m_expand.GetChildAttrib("Country");
    // Without a Country, the other marketing attributes stay at their defaults; missing numbers
    // read as 0 through atoi.
    if (out->Country.empty())
        return;
    out->City = m_expand.GetChildAttrib("City");
    out->Province = m_expand.GetChildAttrib("Province");
    out->Vocation = m_expand.GetChildAttrib("Vocation");
    out->MakCount = AttribInt(m_expand, "MakCount");
    out->MakSendNum = AttribInt(m_expand, "MakSendNum");
    out->MakSuccessNum = AttribInt(m_expand, "MakSuccessNum");
    out->MakBillNum = AttribInt(m_expand, "MakBillNum");
    out->MakCharge = AttribInt(m_expand, "MakCharge");
}
