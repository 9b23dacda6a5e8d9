#include "CObjRecvSeq.h"

#include "CObjFaxInfoDB.h"
#include "CXmlSettingsFile.h"
#include "Constants.h"

#include <cstdlib>
#include <mutex>

namespace
{
const char* const kUserDataPath = "Root.UserData";
const char* const kCounterName = "RecvCreateSeq";

uint32_t Wrap(uint32_t candidate)
{
    return candidate > CObjRecvSeq::kLast ? CObjRecvSeq::kFirst : candidate;
}

bool IsHeld(CObjFaxInfoDB& db, uint32_t candidate)
{
    // A query that fails counts as free: the fax row comes later, and its
    // insert is what finally refuses a number that is taken.
    return db.QueryInt("SELECT COUNT(*) FROM [tb_RecvPool] WHERE fax_seq_id=?;",
                       {SqlValue::Int(int(candidate))}) != 0;
}

// Every candidate the search can reach: those up to the end of the range,
// then, after the wrap, the range's numbers 5 apart from its start.
uint32_t ReachableCandidates(uint32_t first)
{
    const uint32_t beforeWrap = (CObjRecvSeq::kLast - first) / CObjRecvSeq::kStep + 1;
    const uint32_t afterWrap = (CObjRecvSeq::kLast - CObjRecvSeq::kFirst) / CObjRecvSeq::kStep + 1;
    return beforeWrap + afterWrap;
}
} // namespace

uint32_t CObjRecvSeq::FirstCandidate(const std::string& stored)
{
    if (stored.empty())
        return kFirst;
    const uint32_t last = static_cast<uint32_t>(std::atoi(stored.c_str()));
    if (last < kFirst || last > kLast)
        return kFirst;
    return Wrap(last + 1);
}

CObjRecvSeq::Result CObjRecvSeq::NewRecvSeq(CObjFaxInfoDB* db, const std::string& userDir,
                                            uint32_t* seq)
{
    *seq = 0;
    if (userDir.empty())
        return RECV_SEQ_NO_USER;
    if (db == nullptr || !db->IsOpen())
        return RECV_SEQ_NO_STORE;

    const std::string userXml = userDir + FILE_USER_CONFIG;
    std::lock_guard<std::recursive_mutex> lock(CXmlSettingsFile::Mutex());
    std::string stored;
    CXmlSettingsFile::ReadAttrib(userXml, kUserDataPath, kCounterName, stored);

    uint32_t candidate = FirstCandidate(stored);
    const uint32_t probes = ReachableCandidates(candidate);
    uint32_t probed = 0;
    while (IsHeld(*db, candidate))
    {
        if (++probed >= probes)
            return RECV_SEQ_RANGE_FULL;
        candidate = Wrap(candidate + kStep);
    }

    if (!CXmlSettingsFile::WriteAttrib(userXml, kUserDataPath, kCounterName,
                                       std::to_string(candidate)))
        return RECV_SEQ_NOT_SAVED;
    *seq = candidate;
    return RECV_SEQ_OK;
}
