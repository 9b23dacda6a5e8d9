/*
 * Turns one list of element rows into two compile-time tables, so each element's tag, name and
 * record type are written once. The row list is expanded twice: first into named tag constants
 * inside LineTag, then into one LineIeRecord specialization per tag giving its record type. Each
 * expansion macro is undefined right after use, so only the catalogue macro itself stays visible
 * to includers. A final constexpr test picks out the elements whose length is read as unsigned.
 */
#pragma once

// The catalogue of the 60 elements: tag, name and record type. The form
// tables name elements by these names; the tag and the shape follow from
// here, and a member of the wrong record type does not compile.

#include "LineTypes.h"

// Each row is X(tag constant, element name, record type). Adding an element means adding one row
// here, and both expansions below pick it up. A tag listed twice gives two specializations of
// LineIeRecord for the same argument, and a name listed twice gives two LineTag constants with the
// same name; either one stops the build. The name column is used exactly as it stands, including
// LUID in capitals, because it becomes the identifier the form tables write.
#define LINE_IE_CATALOGUE(X)                                                                       \
    X(LINE_TAG_SEGMENT_IND, segment_ind, LINE_IE_BYTE)                                             \
    X(LINE_TAG_RESULT, result, LINE_IE_RESULT)                                                     \
    X(LINE_TAG_ENTRY_A, entry_a, LINE_IE_COUNTED)                                                  \
    X(LINE_TAG_ENTRY_B, entry_b, LINE_IE_COUNTED)                                                  \
    X(LINE_TAG_USER_IND, user_ind, LINE_IE_USER_IND)                                               \
    X(LINE_TAG_USER_NAME, user_name, LINE_IE_FLAGGED)                                              \
    X(LINE_TAG_PASSWORD, password, LINE_IE_FLAGGED)                                                \
    X(LINE_TAG_NEW_PASSWORD, new_password, LINE_IE_FLAGGED)                                        \
    X(LINE_TAG_CORP_NAME, corp_name, LINE_IE_FLAGGED)                                              \
    X(LINE_TAG_ACCOUNT_TEXT, account_text, LINE_IE_FLAGGED)                                        \
    X(LINE_TAG_BALANCE, balance, LINE_IE_U32)                                                      \
    X(LINE_TAG_CLI_TRANS_TEXT, cli_trans_text, LINE_IE_FLAGGED)                                    \
    X(LINE_TAG_TRANS_KIND, trans_kind, LINE_IE_TRANS_KIND)                                         \
    X(LINE_TAG_VERSION, version, LINE_IE_FLAGGED)                                                  \
    X(LINE_TAG_UPGRADE_INFO, upgrade_info, LINE_IE_FLAGGED)                                        \
    X(LINE_TAG_SRV_TRANS_TEXT, srv_trans_text, LINE_IE_FLAGGED)                                    \
    X(LINE_TAG_PART_TAG, part_tag, LINE_IE_U16)                                                    \
    X(LINE_TAG_DEPARTMENT, department, LINE_IE_DEPARTMENT)                                         \
    X(LINE_TAG_FAX_IND, fax_ind, LINE_IE_FAX_IND)                                                  \
    X(LINE_TAG_SYNC_SEQ, sync_seq, LINE_IE_U32)                                                    \
    X(LINE_TAG_FAX_SEQ_ID, fax_seq_id, LINE_IE_U32)                                                \
    X(LINE_TAG_CALLER, caller, LINE_IE_RAW)                                                        \
    X(LINE_TAG_CALLED, called, LINE_IE_RAW)                                                        \
    X(LINE_TAG_FAX_SUBJECT, fax_subject, LINE_IE_FLAGGED)                                          \
    X(LINE_TAG_COV_STATUS, cov_status, LINE_IE_BYTE)                                               \
    X(LINE_TAG_FAX_MARKS, fax_marks, LINE_IE_FAX_MARKS)                                            \
    X(LINE_TAG_ACCESSORY_TYPE, accessory_type, LINE_IE_ACCESSORY)                                  \
    X(LINE_TAG_FAX_PAGES, fax_pages, LINE_IE_U16)                                                  \
    X(LINE_TAG_FAX_SIZE, fax_size, LINE_IE_U32)                                                    \
    X(LINE_TAG_FAX_CONTENT, fax_content, LINE_IE_FLAGGED)                                          \
    X(LINE_TAG_TIME_UP, time_up, LINE_IE_U32)                                                      \
    X(LINE_TAG_TIME_FIX, time_fix, LINE_IE_U32)                                                    \
    X(LINE_TAG_TIME_BEGIN, time_begin, LINE_IE_U32)                                                \
    X(LINE_TAG_TIME_END, time_end, LINE_IE_U32)                                                    \
    X(LINE_TAG_FI_STATE_IND, fi_state_ind, LINE_IE_BYTE)                                           \
    X(LINE_TAG_NUMBER_STATE, number_state, LINE_IE_NUMBER_STATE)                                   \
    X(LINE_TAG_FAX_CHARGE, fax_charge, LINE_IE_U32)                                                \
    X(LINE_TAG_COUNTRY_INFO, country_info, LINE_IE_FLAGGED)                                        \
    X(LINE_TAG_PROVINCE_INFO, province_info, LINE_IE_FLAGGED)                                      \
    X(LINE_TAG_CITY_INFO, city_info, LINE_IE_FLAGGED)                                              \
    X(LINE_TAG_VOCATION_INFO, vocation_info, LINE_IE_FLAGGED)                                      \
    X(LINE_TAG_TOTAL_NUM, total_num, LINE_IE_U32)                                                  \
    X(LINE_TAG_SEND_NUM, send_num, LINE_IE_U32)                                                    \
    X(LINE_TAG_SUCCESS_NUM, success_num, LINE_IE_U32)                                              \
    X(LINE_TAG_BILL_NUM, bill_num, LINE_IE_U32)                                                    \
    X(LINE_TAG_IF_SUCCESS_TOTAL, if_success_total, LINE_IE_U32)                                    \
    X(LINE_TAG_IF_MONEY_TOTAL, if_money_total, LINE_IE_U32)                                        \
    X(LINE_TAG_VOICE_IND, voice_ind, LINE_IE_VOICE_IND)                                            \
    X(LINE_TAG_VOICE_DATA, voice_data, LINE_IE_FLAGGED)                                            \
    X(LINE_TAG_AL_SYNC_ID, al_sync_id, LINE_IE_U32)                                                \
    X(LINE_TAG_SYNC_ANCHOR, sync_anchor, LINE_IE_U32)                                              \
    X(LINE_TAG_ADDRLIST_IND, addrlist_ind, LINE_IE_ADDRLIST_IND)                                   \
    X(LINE_TAG_RECORD_COUNT, record_count, LINE_IE_U32)                                            \
    X(LINE_TAG_LUID, LUID, LINE_IE_U16)                                                            \
    X(LINE_TAG_RECORD_INDEX, record_index, LINE_IE_U32)                                            \
    X(LINE_TAG_RECORD_DATA, record_data, LINE_IE_FLAGGED)                                          \
    X(LINE_TAG_ITEM_KIND, item_kind, LINE_IE_ITEM_KIND)                                            \
    X(LINE_TAG_ITEM_DATA, item_data, LINE_IE_TAGGED)                                               \
    X(LINE_TAG_ITEM_TEXT, item_text, LINE_IE_FLAGGED)                                              \
    X(LINE_TAG_ITEM_ID, item_id, LINE_IE_U32)

// Record type of each tag.
template <uint8_t Tag> struct LineIeRecord;

// Tag of each element name, for the form tables.
namespace LineTag
{
// Each row becomes a constexpr uint8_t named after the element, for example LineTag::sync_seq
// holds the value of LINE_TAG_SYNC_SEQ. This lets the form tables name an element instead of
// writing its tag number.
#define LINE_IE_NAME_TAG(tag, name, Record) constexpr uint8_t name = tag;
// Expanded inside namespace LineTag so the short element names cannot clash with struct members of
// the same name, such as msg.fax_ind.
LINE_IE_CATALOGUE(LINE_IE_NAME_TAG)
#undef LINE_IE_NAME_TAG
} // namespace LineTag

// Each row becomes an explicit specialization that maps its tag to its record type, for example
// LineIeRecord<LINE_TAG_BALANCE>::Type is LINE_IE_U32. The primary template is only declared, so a
// tag missing from the catalogue leaves LineIeRecord<tag> incomplete, and any use of its Type
// fails to compile rather than falling back to some default shape.
#define LINE_IE_RECORD(tag, name, Record)                                                          \
    template <> struct LineIeRecord<tag>                                                           \
    {                                                                                              \
        using Type = Record;                                                                       \
    };
// The tag is a uint8_t template argument, so a tag constant whose value does not fit in a byte
// makes this expansion ill-formed, because narrowing is not allowed in a template argument.
LINE_IE_CATALOGUE(LINE_IE_RECORD)
#undef LINE_IE_RECORD

// Elements 16 and 17 carry their length as an unsigned number; every other
// element as a signed one.
constexpr bool LineIeHasUnsignedLength(uint8_t tag)
{
    // Only these two tags give true; every other tag, including any added to the catalogue later,
    // gives false unless it is also listed here. For example, LINE_TAG_ENTRY_B gives true and
    // LINE_TAG_RESULT gives false. Because the function is constexpr, codecs can make this choice
    // at compile time.
    return tag == LINE_TAG_ENTRY_A || tag == LINE_TAG_ENTRY_B;
}
