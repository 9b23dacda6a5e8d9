#include "CObjOldFaxImport.h"

#include "CObjFaxInfoDB.h"
#include "CObjUserFax.h"
#include "Constants.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "WriteLog.h"

#include <fstream>
#include <iterator>

namespace
{
// Flags of a legacy record: bit 0 marks one never to import, and only the
// value 2 (waiting to be sent) is taken.
constexpr uint16_t kWaitingToSend = 2;

FAX_INFO_CREATE CreatedFaxOf(const USER_FAX_RECORD& record, const StuFaxExpand& details,
                             uint32_t newId)
{
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = newId;
    fax.time_up = record.time_up;
    fax.fax_size = record.fax_size;
    fax.time_fix = record.time_fix;
    fax.fax_pages = record.pages;
    fax.secret_ind = record.secret_ind;
    fax.fax_subject = record.subject;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.AccessoryMd5 = details.AccessMD5;
    for (const StuFaxExpand::People& people : details.people)
        fax.called_nums.push_back(people.Num);
    fax.attachments = details.paths;
    fax.country_info = details.Country;
    fax.province_info = details.Province;
    fax.city_info = details.City;
    fax.vocation_info = details.Vocation;
    fax.total_num = uint32_t(details.MakCount);
    fax.server_cov_state = 0;
    return fax;
}

// Copies the image whole beside its place and renames it there, replacing
// a file of that name. A missing image is no failure of the import: the
// image is made again from the attachments when it is needed.
void CopyImage(const std::string& from, const std::string& to)
{
    std::ifstream in(NativePath(from), std::ios::binary);
    if (!in)
        return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return;
    MakeDirPath(to);
    WriteWholeFile(to, bytes, int(bytes.size()));
}
} // namespace

int CObjOldFaxImport::ImportOldLocalFaxes(CObjFaxInfoDB& db, const std::string& userDir)
{
    WriteLog(1, "%s", GbkCodec::FromUnicode(QStringLiteral("尝试导入旧版本地传真")).c_str());
    CObjUserFax legacy(userDir + FILE_USER_FAX_INDEX);
    legacy.SetUserDir(userDir);

    int imported = 0;
    db.BeginTransaction();
    CObjUserFaxCursor* cursor = legacy.BeginRead();
    USER_FAX_RECORD record;
    while (cursor->ReadNext(&record))
    {
        if (record.flags != kWaitingToSend)
            continue;
        StuFaxExpand details;
        if (!legacy.ReadExpand(record.id, &details))
            continue;
        // The next id sees the rows inserted before it in this transaction.
        const FAX_INFO_CREATE fax = CreatedFaxOf(record, details, db.NextCreateSeq());
        if (!db.InsertCreatePool(fax))
            continue;
        CopyImage(legacy.GetTiffPath(record.id), db.GetFaxFilePath(fax.fax_seq_id, POOL_CREATE));
        ++imported;
    }
    return db.CommitTransaction() ? imported : 0;
}
