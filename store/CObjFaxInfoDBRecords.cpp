// The parts of the fax-box store that need no database: identifiers, image
// names, the list texts and the conversions between pool rows and the
// pool-independent record.
#include "CObjFaxInfoDB.h"

#include "Constants.h"
#include "GbkText.h"
#include "StrUtil.h"

namespace
{
// Each pool owns one span of list ids. For example, local id 5 in pool 2 becomes list id
// 200000005.
constexpr uint32_t kPoolSpan = 100000000;

// Relies on the pool numbers running without gaps from POOL_RECV to POOL_CREATE.
bool IsPoolType(int poolType)
{
    return poolType >= POOL_RECV && poolType <= POOL_CREATE;
}

// Returns a reference, so unknown pools get the static empty string. Every pool not named in the
// switch, POOL_COV among them, has no folder of its own.
const std::string& PoolFolder(int poolType)
{
    static const std::string none;
    switch (poolType)
    {
    case POOL_RECV:
        return DIR_MODEM_FILE;
    case POOL_SEND:
        return DIR_SEND_FILE;
    case POOL_MARKET:
        return DIR_MARKET_FILE;
    case POOL_CREATE:
        return DIR_CREATE_FILE;
    default:
        return none;
    }
}

// The fields a sent fax and the pool-independent record share, copied either
// way so the two directions cannot drift apart.
template <class To, class From> void CopySendFields(To* out, const From& in)
{
    // One template serves both directions, so the field list exists only once. The cover state has
    // different names in the two records (cov_status and cov_state), so callers copy it
    // separately.
    out->fax_seq_id = in.fax_seq_id;
    out->part_tag = in.part_tag;
    out->user_name = in.user_name;
    out->fax_subject = in.fax_subject;
    out->secret_ind = in.secret_ind;
    out->fax_pages = in.fax_pages;
    out->fax_size = in.fax_size;
    out->time_up = in.time_up;
    out->time_fix = in.time_fix;
    out->time_begin = in.time_begin;
    out->time_end = in.time_end;
    out->fi_state_ind = in.fi_state_ind;
    out->rep = in.rep;
    out->success_mark = in.success_mark;
    out->is_send_end = in.is_send_end;
    out->Flags = in.Flags;
    out->caller = in.caller;
    out->numbers = in.numbers;
}

// The fields a marketing fax and the pool-independent record share, copied either
// way so the two directions cannot drift apart.
template <class To, class From> void CopyMarketFields(To* out, const From& in)
{
    out->fax_seq_id = in.fax_seq_id;
    out->part_tag = in.part_tag;
    out->secret_ind = in.secret_ind;
    out->fax_pages = in.fax_pages;
    out->fax_size = in.fax_size;
    out->time_up = in.time_up;
    out->time_fix = in.time_fix;
    out->time_begin = in.time_begin;
    out->time_end = in.time_end;
    out->fi_state_ind = in.fi_state_ind;
    out->total_num = in.total_num;
    out->send_num = in.send_num;
    out->success_num = in.success_num;
    out->bill_num = in.bill_num;
    out->fax_charge = in.fax_charge;
    out->success_mark = in.success_mark;
    out->is_send_end = in.is_send_end;
    out->Flags = in.Flags;
    out->user_name = in.user_name;
    out->fax_subject = in.fax_subject;
    out->caller = in.caller;
    out->country_info = in.country_info;
    out->province_info = in.province_info;
    out->city_info = in.city_info;
    out->vocation_info = in.vocation_info;
    out->if_money_total = in.if_money_total;
    out->if_success_total = in.if_success_total;
}
} // namespace

uint32_t CObjFaxInfoDB::ToPoolSeq(uint32_t localId, int poolType)
{
    // PoolOfSeq can only recover the pool while localId stays below kPoolSpan. The local ranges,
    // which end at 99999999, stay below it. For example, 100000001 in pool 0 would read back as
    // pool 1.
    return IsPoolType(poolType) ? localId + uint32_t(poolType) * kPoolSpan : 0;
}

uint32_t CObjFaxInfoDB::FromPoolSeq(uint32_t listId, int poolType)
{
    // The subtraction is unsigned. For example, 300000007 in pool 3 gives 7, while a listId below
    // its pool's span wraps around modulo 2^32.
    return IsPoolType(poolType) ? listId - uint32_t(poolType) * kPoolSpan : 0;
}

int CObjFaxInfoDB::PoolOfSeq(uint32_t listId)
{
    // Each span of kPoolSpan ids maps to one pool in order. Everything from 400000000 up,
    // including ids beyond pool 4's span, counts as POOL_CREATE.
    if (listId < 1 * kPoolSpan)
        return POOL_RECV;
    if (listId < 2 * kPoolSpan)
        return POOL_SEND;
    if (listId < 3 * kPoolSpan)
        return POOL_MARKET;
    if (listId < 4 * kPoolSpan)
        return POOL_COV;
    return POOL_CREATE;
}

std::string CObjFaxInfoDB::GetImageFileName(uint32_t localId)
{
    // The id is zero-padded to ten digits, so id 42 gives "0000000042.tif".
    return localId == 0 ? std::string() : FormatString("%010u.tif", localId);
}

std::string CObjFaxInfoDB::GetFaxFilePath(uint32_t localId, int poolType) const
{
    // An unknown pool contributes no folder, and id 0 contributes no file name, so the path can
    // end at a folder.
    return m_strUserDir + PoolFolder(poolType) + GetImageFileName(localId);
}

std::string CObjFaxInfoDB::JoinNumbers(const std::vector<std::string>& numbers)
{
    std::string text;
    // Each number is wrapped and terminated, so {"123","456"} gives "<123>;<456>;", and no numbers
    // give an empty text.
    for (const std::string& number : numbers)
        text += "<" + number + ">;";
    return text;
}

void CObjFaxInfoDB::SplitNumbers(const std::string& text, std::vector<std::string>& out)
{
    // None of ";<>" can be the second byte of a GBK character.
    SplitString(text, ";<>", out);
}

std::string CObjFaxInfoDB::JoinAttachments(const std::vector<std::string>& paths)
{
    // Every path, the last one included, is followed by '|', so {"a","b"} gives "a|b|".
    std::string text;
    for (const std::string& path : paths)
        text += path + "|";
    return text;
}

void CObjFaxInfoDB::SplitAttachments(const std::string& text, std::vector<std::string>& out)
{
    // '|' (0x7C) is also the second byte of many GBK characters: step over
    // whole characters so a path holding one is not cut.
    std::string piece;
    for (size_t i = 0; i < text.size();)
    {
        // A '|' ends a path only when it stands as a one-byte character. A '|' inside a longer GBK
        // character is appended along with the rest of that character.
        const size_t length = GbkCharLength(text, i);
        if (length == 1 && text[i] == '|')
        {
            // Empty pieces are dropped, so "a||b|" gives {"a","b"}, and the trailing separator
            // adds nothing.
            if (!piece.empty())
                out.push_back(piece);
            piece.clear();
        }
        else
        {
            piece.append(text, i, length);
        }
        i += length;
    }
    // A last path with no trailing '|' is still kept.
    if (!piece.empty())
        out.push_back(piece);
}

void CObjFaxInfoDB::RecvToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_RECV& in)
{
    // Only the fields listed are written. Anything else already in out, such as time_fix or the
    // cover fields, keeps its earlier value.
    out->pool_type = POOL_RECV;
    out->fax_seq_id = in.fax_seq_id;
    out->part_tag = in.part_tag;
    out->time_up = in.time_up;
    out->time_begin = in.time_begin;
    out->time_end = in.time_end;
    out->fax_size = in.fax_size;
    out->fax_pages = in.fax_pages;
    out->Flags = in.Flags;
    out->secret_ind = in.secret_ind;
    out->user_name = in.user_name;
    out->caller = in.caller;
    out->called = in.called;
    out->fax_subject = in.fax_remarks;
    // The receive state travels as the state of the one "recipient", the caller.
    FAX_INFO_NUMBER sender;
    sender.num = in.caller;
    sender.state_code = in.state_code;
    // assign replaces any earlier numbers with exactly this one entry.
    out->numbers.assign(1, sender);
}

void CObjFaxInfoDB::SendToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_SEND& in)
{
    out->pool_type = POOL_SEND;
    // The recipients travel in numbers through CopySendFields. Only the cover state needs its own
    // line, because its name differs.
    CopySendFields(out, in);
    out->cov_state = in.cov_status;
}

void CObjFaxInfoDB::MarketToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_MARKET& in)
{
    out->pool_type = POOL_MARKET;
    CopyMarketFields(out, in);
    out->cov_state = in.cov_status;
}

void CObjFaxInfoDB::CreateToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_CREATE& in)
{
    out->pool_type = POOL_CREATE;
    out->fax_seq_id = in.fax_seq_id;
    out->time_up = in.time_up;
    out->time_fix = in.time_fix;
    out->fax_size = in.fax_size;
    out->fax_pages = in.fax_pages;
    out->secret_ind = in.secret_ind;
    out->Flags = in.Flags;
    out->fax_subject = in.fax_subject;
    out->AccessoryMd5 = in.AccessoryMd5;
    out->total_num = in.total_num;
    // These counts are zeroed, not copied, so values left in out from an earlier use do not carry
    // over into a created fax.
    out->send_num = 0;
    out->success_num = 0;
    out->bill_num = 0;
    out->country_info = in.country_info;
    out->province_info = in.province_info;
    out->city_info = in.city_info;
    out->vocation_info = in.vocation_info;
    out->attachments = in.attachments;
    out->called_nums = in.called_nums;
    out->if_money_total = in.if_money_total;
    out->if_success_total = in.if_success_total;
    out->server_cov_seq = in.server_cov_seq;
    out->cov_state = in.server_cov_state;
    out->cover_name = in.cover_name;
    out->cover_note = in.cover_note;
    out->cover_to = in.cover_to;
    // Numbers are rebuilt from called_nums, one entry per number with only num set. For example,
    // {"1","2"} gives two entries whose state codes are the entry's defaults.
    out->numbers.clear();
    for (const std::string& number : in.called_nums)
    {
        FAX_INFO_NUMBER entry;
        entry.num = number;
        out->numbers.push_back(entry);
    }
}

void CObjFaxInfoDB::LocalToRecv(const FAX_INFO_LOCAL& in, FAX_INFO_RECV* out)
{
    out->fax_seq_id = in.fax_seq_id;
    out->part_tag = in.part_tag;
    out->time_up = in.time_up;
    out->time_begin = in.time_begin;
    out->time_end = in.time_end;
    out->fax_size = in.fax_size;
    out->fax_pages = in.fax_pages;
    out->Flags = in.Flags;
    out->secret_ind = in.secret_ind;
    // Reads back the state that RecvToLocal stored as the caller's single entry. With no entries,
    // the state is 0.
    out->state_code = in.numbers.empty() ? 0 : in.numbers.front().state_code;
    out->user_name = in.user_name;
    out->caller = in.caller;
    out->called = in.called;
    out->fax_remarks = in.fax_subject;
}

void CObjFaxInfoDB::LocalToSend(const FAX_INFO_LOCAL& in, FAX_INFO_SEND* out)
{
    CopySendFields(out, in);
    out->cov_status = in.cov_state;
}

void CObjFaxInfoDB::LocalToMarket(const FAX_INFO_LOCAL& in, FAX_INFO_MARKET* out)
{
    CopyMarketFields(out, in);
    out->cov_status = in.cov_state;
}

void CObjFaxInfoDB::LocalToCreate(const FAX_INFO_LOCAL& in, FAX_INFO_CREATE* out)
{
    // numbers are not read here; called_nums alone carries the recipients back, so a change made
    // only to in.numbers does not reach the created fax.
    out->fax_seq_id = in.fax_seq_id;
    out->time_up = in.time_up;
    out->time_fix = in.time_fix;
    out->fax_size = in.fax_size;
    out->fax_pages = in.fax_pages;
    out->secret_ind = in.secret_ind;
    out->Flags = in.Flags;
    out->fax_subject = in.fax_subject;
    out->AccessoryMd5 = in.AccessoryMd5;
    out->attachments = in.attachments;
    out->called_nums = in.called_nums;
    out->total_num = in.total_num;
    out->country_info = in.country_info;
    out->province_info = in.province_info;
    out->city_info = in.city_info;
    out->vocation_info = in.vocation_info;
    out->if_money_total = in.if_money_total;
    out->if_success_total = in.if_success_total;
    out->server_cov_seq = in.server_cov_seq;
    out->server_cov_state = in.cov_state;
    out->cover_name = in.cover_name;
    out->cover_note = in.cover_note;
    out->cover_to = in.cover_to;
}
