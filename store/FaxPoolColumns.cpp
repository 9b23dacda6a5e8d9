/*
 * Builds the column lists that map each fax pool's record type onto its table, and converts list
 * fields to and from their database text. Each list function returns a function-local static, so
 * its vector is built on the first call and the returned reference stays valid afterwards. The
 * header's templates (InsertSql, UpdateSql, BindRow, MapColumns, ReadRow) walk these lists in
 * order, so an entry's position is also its parameter index. BindRow sends vector fields through
 * TextOfColumn and ReadRow reads them back through ListOfColumn, so those two must stay inverse to
 * each other.
 */
#include "FaxPoolColumns.h"

#include "CObjFaxInfoDB.h"
#include "Charset.h"
#include "GbkCodec.h"
#include "TextCodecs.h"

using F = ColumnForm;

// Received faxes: caller and called are Raw, so BindBytes and ColumnBytes carry their bytes as
// they stand, while user_name and fax_remarks are Utf8 and go through BindText and ColumnText.
const PoolColumns<FAX_INFO_RECV>& RecvColumns()
{
    using R = FAX_INFO_RECV;
    // Each name is placed directly into the SQL text that InsertSql and UpdateSql build, so it
    // must be a real column of the table. Adding an entry here adds that column to every insert,
    // update and read of the table at once.
    static const PoolColumns<R> columns = {
        {"fax_seq_id", &R::fax_seq_id, F::Number},
        {"part_tag", &R::part_tag, F::Number},
        {"time_up", &R::time_up, F::Number},
        {"time_begin", &R::time_begin, F::Number},
        {"time_end", &R::time_end, F::Number},
        {"fax_size", &R::fax_size, F::Number},
        {"fax_pages", &R::fax_pages, F::Number},
        {"Flags", &R::Flags, F::Number},
        {"secret_ind", &R::secret_ind, F::Number},
        {"state_code", &R::state_code, F::Number},
        {"user_name", &R::user_name, F::Utf8},
        {"caller", &R::caller, F::Raw},
        {"called", &R::called, F::Raw},
        {"fax_remarks", &R::fax_remarks, F::Utf8},
    };
    return columns;
}

// Sent faxes have no called column; FaxSearchIndex reads their recipients from tb_Number instead.
const PoolColumns<FAX_INFO_SEND>& SendColumns()
{
    using R = FAX_INFO_SEND;
    static const PoolColumns<R> columns = {
        {"fax_seq_id", &R::fax_seq_id, F::Number},
        {"part_tag", &R::part_tag, F::Number},
        {"time_up", &R::time_up, F::Number},
        {"time_begin", &R::time_begin, F::Number},
        {"time_end", &R::time_end, F::Number},
        {"time_fix", &R::time_fix, F::Number},
        {"fax_size", &R::fax_size, F::Number},
        {"fax_pages", &R::fax_pages, F::Number},
        {"secret_ind", &R::secret_ind, F::Number},
        {"fi_state_ind", &R::fi_state_ind, F::Number},
        {"rep", &R::rep, F::Number},
        {"success_mark", &R::success_mark, F::Number},
        {"is_send_end", &R::is_send_end, F::Number},
        {"Flags", &R::Flags, F::Number},
        {"user_name", &R::user_name, F::Utf8},
        {"caller", &R::caller, F::Raw},
        {"fax_subject", &R::fax_subject, F::Utf8},
        {"cov_status", &R::cov_status, F::Number},
    };
    return columns;
}

const PoolColumns<FAX_INFO_MARKET>& MarketColumns()
{
    using R = FAX_INFO_MARKET;
    static const PoolColumns<R> columns = {
        {"fax_seq_id", &R::fax_seq_id, F::Number},
        {"part_tag", &R::part_tag, F::Number},
        {"time_up", &R::time_up, F::Number},
        {"time_begin", &R::time_begin, F::Number},
        {"time_end", &R::time_end, F::Number},
        {"time_fix", &R::time_fix, F::Number},
        {"fax_size", &R::fax_size, F::Number},
        {"fax_pages", &R::fax_pages, F::Number},
        {"secret_ind", &R::secret_ind, F::Number},
        {"fi_state_ind", &R::fi_state_ind, F::Number},
        {"total_num", &R::total_num, F::Number},
        {"send_num", &R::send_num, F::Number},
        {"success_num", &R::success_num, F::Number},
        {"bill_num", &R::bill_num, F::Number},
        {"fax_charge", &R::fax_charge, F::Number},
        {"success_mark", &R::success_mark, F::Number},
        {"is_send_end", &R::is_send_end, F::Number},
        {"Flags", &R::Flags, F::Number},
        {"user_name", &R::user_name, F::Utf8},
        {"caller", &R::caller, F::Raw},
        {"fax_subject", &R::fax_subject, F::Utf8},
        {"country_info", &R::country_info, F::Utf8},
        {"province_info", &R::province_info, F::Utf8},
        {"city_info", &R::city_info, F::Utf8},
        {"vocation_info", &R::vocation_info, F::Utf8},
        {"if_money_total", &R::if_money_total, F::Number},
        {"if_success_total", &R::if_success_total, F::Number},
        {"cov_status", &R::cov_status, F::Number},
    };
    return columns;
}

// This is the only list with vector fields. The column names AccessorySum and CalledSum differ
// from their fields (attachments, called_nums), and each entry's form chooses the text layout that
// TextOfColumn and ListOfColumn use. AccessoryMd5 is Raw, so the digest's bytes pass through
// unchanged.
const PoolColumns<FAX_INFO_CREATE>& CreateColumns()
{
    using R = FAX_INFO_CREATE;
    static const PoolColumns<R> columns = {
        {"fax_seq_id", &R::fax_seq_id, F::Number},
        {"time_up", &R::time_up, F::Number},
        {"time_fix", &R::time_fix, F::Number},
        {"fax_size", &R::fax_size, F::Number},
        {"fax_pages", &R::fax_pages, F::Number},
        {"total_num", &R::total_num, F::Number},
        {"secret_ind", &R::secret_ind, F::Number},
        {"Flags", &R::Flags, F::Number},
        {"fax_subject", &R::fax_subject, F::Utf8},
        {"AccessoryMd5", &R::AccessoryMd5, F::Raw},
        {"AccessorySum", &R::attachments, F::Attachments},
        {"CalledSum", &R::called_nums, F::CalledNums},
        {"country_info", &R::country_info, F::Utf8},
        {"province_info", &R::province_info, F::Utf8},
        {"city_info", &R::city_info, F::Utf8},
        {"vocation_info", &R::vocation_info, F::Utf8},
        {"if_money_total", &R::if_money_total, F::Number},
        {"if_success_total", &R::if_success_total, F::Number},
        {"server_cov_seq", &R::server_cov_seq, F::Number},
        {"server_cov_state", &R::server_cov_state, F::Number},
        {"cover_name", &R::cover_name, F::Utf8},
        {"cover_note", &R::cover_note, F::Utf8},
        {"cover_to", &R::cover_to, F::Utf8},
    };
    return columns;
}

// BindRow calls this only for vector fields, so in practice the form is CalledNums or Attachments.
// Any form other than Attachments takes the number-list branch.
std::string TextOfColumn(const std::vector<std::string>& list, ColumnForm form)
{
    // Number lists are joined in the local encoding and then converted to UTF-8 as a whole.
    if (form != ColumnForm::Attachments)
        return AnsiToUtf8(CObjFaxInfoDB::JoinNumbers(list));
    // Attachments are joined first, then read as a GBK path into a QString and written out as
    // UTF-8 bytes.
    return GbkCodec::PathFromGbk(CObjFaxInfoDB::JoinAttachments(list)).toUtf8().toStdString();
}

std::vector<std::string> ListOfColumn(const std::string& utf8, ColumnForm form)
{
    // The list starts empty and the split routine fills it.
    std::vector<std::string> list;
    if (form != ColumnForm::Attachments)
    {
        CObjFaxInfoDB::SplitNumbers(Utf8ToAnsi(utf8), list);
        return list;
    }
    // Standard UTF-8 takes the path form; the older 3-byte form, which no
    // standard decoder reads, goes the way of every other text column.
    const QByteArray bytes = QByteArray::fromRawData(utf8.data(), int(utf8.size()));
    // Both branches hand SplitAttachments text in the local encoding, the same form
    // JoinAttachments produces in TextOfColumn.
    CObjFaxInfoDB::SplitAttachments(TextCodecs::IsUtf8(bytes)
                                        ? GbkCodec::PathToGbk(QString::fromUtf8(bytes))
                                        : Utf8ToAnsi(utf8),
                                    list);
    return list;
}
