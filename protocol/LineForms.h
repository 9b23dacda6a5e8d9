/*
 * Maps each message record type to the ordered list of elements its form carries, all at compile
 * time. LINE_FORM specialises LineForm for one record and lists LineIe entries, each binding a
 * catalogue tag to a record member. LineIe derives from the member's type whether the element is
 * single or repeated, and checks that its record type matches the tag's. The codec takes
 * LineForm<Msg>::Elements and expands the pack once per element, so no run-time table exists and
 * nothing here holds state.
 */
#pragma once

// The form tables: for every message form its elements in encoding order.
// Packing writes them in this order; unpacking accepts them in any order and
// finds each by its tag.

#include "LineCatalogue.h"
#include "LineMessages.h"

#include <type_traits>

// Declared only: it is used inside decltype, which never calls it, to pull the member type out of
// a pointer to member. For &LINE_MSG_Fax_9::fax_ind it yields the type of fax_ind.
template <class Msg, class Member> Member LineMemberType(Member Msg::*);

// Primary case: a member that is not a std::vector is one element record, written or read once.
template <class T> struct LineListOf
{
    using Item = T;
    static constexpr bool kRepeated = false;
};

// A std::vector member is a repeated element. Item is the record type of each entry; the codec
// writes one element per entry and appends one entry per occurrence it reads.
template <class T> struct LineListOf<std::vector<T>>
{
    using Item = T;
    static constexpr bool kRepeated = true;
};

// One element of a form: its tag and the record member that holds it (an
// element record, or a list of them for a repeated element). The member's
// record type must be the one its tag has in the catalogue.
template <uint8_t Tag, auto Member> struct LineIe
{
    static constexpr uint8_t kTag = Tag;
    // A pointer to member, which the codec applies as msg.*kMember to reach the field in a given
    // record.
    static constexpr auto kMember = Member;
    using Field = decltype(LineMemberType(Member));
    using Record = typename LineListOf<Field>::Item;
    static constexpr bool kRepeated = LineListOf<Field>::kRepeated;
    // Ties each member to its tag at compile time. A member whose record type differs from the
    // catalogue's type for that tag stops compilation here.
    static_assert(std::is_same_v<Record, typename LineIeRecord<Tag>::Type>,
                  "element member does not have the record type of its tag");
};

// Carries only the type pack. An empty value of it is passed to PackForm, UnpackForm and ClearForm
// so that Ies can be deduced.
template <class... Ies> struct LineIeList
{
};

// Left undefined: only records given a LINE_FORM below have Elements, so naming LineForm for any
// other type fails to compile.
template <class Msg> struct LineForm;

// Expands to the tag named like the member and a pointer to that member of Msg, the alias
// LINE_FORM declares. So a member and its LineTag entry must share a name, and LINE_IE works only
// inside LINE_FORM.
#define LINE_IE(member) LineIe<LineTag::member, &Msg::member>

// Name is the record's suffix: LINE_FORM(Fax_9, ...) specialises LineForm<LINE_MSG_Fax_9>. Each
// record may appear once, since a second specialisation of the same type does not compile.
#define LINE_FORM(Name, ...)                                                                       \
    template <> struct LineForm<LINE_MSG_##Name>                                                   \
    {                                                                                              \
        using Msg = LINE_MSG_##Name;                                                               \
        using Elements = LineIeList<__VA_ARGS__>;                                                  \
    };

// Every form whose name lacks Ack, except Fax_Process, opens with segment_ind; every Ack form and
// Fax_Process open with result. Other_7 lists the same elements as Auth_Login. UnpackForm does not
// skip a tag that is absent from a form's list. So a message holding an element that the reader's
// list lacks fails or is misread, and both ends' lists must change together.
LINE_FORM(Auth_Login, LINE_IE(segment_ind), LINE_IE(version), LINE_IE(user_ind), LINE_IE(user_name),
          LINE_IE(password))
LINE_FORM(Auth_Login_Ack, LINE_IE(result), LINE_IE(version), LINE_IE(user_ind), LINE_IE(corp_name),
          LINE_IE(account_text), LINE_IE(department), LINE_IE(balance))
LINE_FORM(Auth_Quit, LINE_IE(segment_ind))
LINE_FORM(Auth_Quit_Ack, LINE_IE(result))
LINE_FORM(Auth_Modify_Pass, LINE_IE(segment_ind), LINE_IE(password), LINE_IE(new_password))
LINE_FORM(Auth_Modify_Pass_Ack, LINE_IE(result))
LINE_FORM(Auth_Upgrade_Info, LINE_IE(segment_ind), LINE_IE(version))
LINE_FORM(Auth_Upgrade_Info_Ack, LINE_IE(result), LINE_IE(version), LINE_IE(upgrade_info))
LINE_FORM(Auth_Heartbeat, LINE_IE(segment_ind))
LINE_FORM(Auth_Heartbeat_Ack, LINE_IE(result))
LINE_FORM(Auth_Cli_Trans, LINE_IE(segment_ind), LINE_IE(cli_trans_text))
LINE_FORM(Auth_Cli_Trans_Ack, LINE_IE(result))
LINE_FORM(Auth_Srv_Trans, LINE_IE(segment_ind), LINE_IE(balance), LINE_IE(trans_kind),
          LINE_IE(srv_trans_text))
LINE_FORM(Auth_Srv_Trans_Ack, LINE_IE(result))
LINE_FORM(Auth_Department_Info, LINE_IE(segment_ind))
LINE_FORM(Auth_Department_Info_Ack, LINE_IE(result), LINE_IE(department))
LINE_FORM(Auth_Balance_Info, LINE_IE(segment_ind))
LINE_FORM(Auth_Balance_Info_Ack, LINE_IE(result), LINE_IE(balance))
LINE_FORM(Fax_Server_Seq, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(sync_seq))
LINE_FORM(Fax_Server_Seq_Ack, LINE_IE(result), LINE_IE(fax_ind), LINE_IE(sync_seq))
LINE_FORM(Fax_Pool_List, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(sync_seq))
LINE_FORM(Fax_Pool_List_Ack, LINE_IE(result), LINE_IE(fax_ind), LINE_IE(fax_seq_id))
LINE_FORM(Fax_Info, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(fax_seq_id))
LINE_FORM(Fax_Info_Ack, LINE_IE(result), LINE_IE(fax_ind), LINE_IE(fax_seq_id), LINE_IE(part_tag),
          LINE_IE(user_name), LINE_IE(fax_subject), LINE_IE(cov_status), LINE_IE(time_up),
          LINE_IE(fax_marks), LINE_IE(caller), LINE_IE(fax_pages), LINE_IE(fax_size),
          LINE_IE(time_fix), LINE_IE(time_begin), LINE_IE(time_end), LINE_IE(fi_state_ind),
          LINE_IE(number_state), LINE_IE(country_info), LINE_IE(province_info), LINE_IE(city_info),
          LINE_IE(vocation_info), LINE_IE(total_num), LINE_IE(send_num), LINE_IE(success_num),
          LINE_IE(bill_num), LINE_IE(fax_charge), LINE_IE(if_success_total),
          LINE_IE(if_money_total))
LINE_FORM(Fax_Req_Cont, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(fax_seq_id))
LINE_FORM(Fax_Req_Cont_Ack, LINE_IE(result), LINE_IE(fax_ind), LINE_IE(fax_seq_id),
          LINE_IE(fax_content))
LINE_FORM(Fax_Up_Info, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(fax_subject),
          LINE_IE(accessory_type), LINE_IE(fax_marks), LINE_IE(caller), LINE_IE(called),
          LINE_IE(fax_pages), LINE_IE(time_fix), LINE_IE(fax_size), LINE_IE(country_info),
          LINE_IE(province_info), LINE_IE(city_info), LINE_IE(vocation_info),
          LINE_IE(if_success_total), LINE_IE(if_money_total))
LINE_FORM(Fax_Up_Info_Ack, LINE_IE(result), LINE_IE(fax_ind))
LINE_FORM(Fax_Up_Cont, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(fax_content))
LINE_FORM(Fax_Up_Cont_Ack, LINE_IE(result), LINE_IE(fax_ind), LINE_IE(fax_seq_id))
LINE_FORM(Fax_Req_Operate, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(fax_seq_id))
LINE_FORM(Fax_Req_Operate_Ack, LINE_IE(result), LINE_IE(fax_ind), LINE_IE(fax_seq_id))
LINE_FORM(Fax_Req_State, LINE_IE(segment_ind), LINE_IE(fax_ind), LINE_IE(fax_seq_id))
LINE_FORM(Fax_Req_State_Ack, LINE_IE(result), LINE_IE(fax_ind), LINE_IE(fax_seq_id),
          LINE_IE(cov_status), LINE_IE(fi_state_ind), LINE_IE(number_state), LINE_IE(country_info),
          LINE_IE(province_info), LINE_IE(city_info), LINE_IE(vocation_info), LINE_IE(total_num),
          LINE_IE(send_num), LINE_IE(success_num), LINE_IE(bill_num), LINE_IE(fax_charge))
LINE_FORM(Fax_9, LINE_IE(segment_ind), LINE_IE(fax_ind))
LINE_FORM(Fax_9_Ack, LINE_IE(result), LINE_IE(fax_ind))
LINE_FORM(Fax_Process, LINE_IE(result))
LINE_FORM(Fm_Req_Sound, LINE_IE(segment_ind), LINE_IE(voice_ind))
LINE_FORM(Fm_Req_Sound_Ack, LINE_IE(result), LINE_IE(voice_ind), LINE_IE(voice_data))
LINE_FORM(Fm_Set_Sound, LINE_IE(segment_ind), LINE_IE(voice_ind), LINE_IE(voice_data))
LINE_FORM(Fm_Set_Sound_Ack, LINE_IE(result))
LINE_FORM(Fm_Country_Info, LINE_IE(segment_ind))
LINE_FORM(Fm_Country_Info_Ack, LINE_IE(result), LINE_IE(country_info))
LINE_FORM(Fm_Province_Info, LINE_IE(segment_ind), LINE_IE(country_info))
LINE_FORM(Fm_Province_Info_Ack, LINE_IE(result), LINE_IE(country_info), LINE_IE(province_info))
LINE_FORM(Fm_City_Info, LINE_IE(segment_ind), LINE_IE(country_info), LINE_IE(province_info))
LINE_FORM(Fm_City_Info_Ack, LINE_IE(result), LINE_IE(country_info), LINE_IE(province_info),
          LINE_IE(city_info))
LINE_FORM(Fm_Vocation_Info, LINE_IE(segment_ind))
LINE_FORM(Fm_Vocation_Info_Ack, LINE_IE(result), LINE_IE(vocation_info))
LINE_FORM(Fm_People_Count, LINE_IE(segment_ind), LINE_IE(country_info), LINE_IE(province_info),
          LINE_IE(city_info), LINE_IE(vocation_info))
LINE_FORM(Fm_People_Count_Ack, LINE_IE(result), LINE_IE(country_info), LINE_IE(province_info),
          LINE_IE(city_info), LINE_IE(vocation_info), LINE_IE(total_num))
LINE_FORM(Addr_Swap_Sync_Anchors, LINE_IE(segment_ind), LINE_IE(addrlist_ind), LINE_IE(al_sync_id))
LINE_FORM(Addr_Swap_Sync_Anchors_Ack, LINE_IE(result), LINE_IE(addrlist_ind), LINE_IE(al_sync_id))
LINE_FORM(Addr_Init_Session, LINE_IE(segment_ind), LINE_IE(addrlist_ind), LINE_IE(al_sync_id),
          LINE_IE(record_count))
LINE_FORM(Addr_Init_Session_Ack, LINE_IE(result), LINE_IE(addrlist_ind), LINE_IE(al_sync_id),
          LINE_IE(record_count))
LINE_FORM(Addr_Up_Record, LINE_IE(segment_ind), LINE_IE(addrlist_ind), LINE_IE(LUID),
          LINE_IE(sync_anchor), LINE_IE(record_data))
LINE_FORM(Addr_Up_Record_Ack, LINE_IE(result), LINE_IE(LUID), LINE_IE(sync_anchor),
          LINE_IE(record_data))
LINE_FORM(Addr_Down_Record, LINE_IE(segment_ind), LINE_IE(addrlist_ind), LINE_IE(LUID),
          LINE_IE(record_index), LINE_IE(sync_anchor), LINE_IE(record_data))
LINE_FORM(Addr_Down_Record_Ack, LINE_IE(result), LINE_IE(record_index), LINE_IE(LUID))
LINE_FORM(Addr_Close_Session, LINE_IE(segment_ind), LINE_IE(addrlist_ind), LINE_IE(sync_anchor))
LINE_FORM(Addr_Close_Session_Ack, LINE_IE(result), LINE_IE(addrlist_ind), LINE_IE(sync_anchor))
LINE_FORM(Other_1_Ack, LINE_IE(result))
LINE_FORM(Other_2, LINE_IE(segment_ind), LINE_IE(item_kind), LINE_IE(item_id))
LINE_FORM(Other_3_Ack, LINE_IE(result), LINE_IE(item_kind), LINE_IE(item_id))
LINE_FORM(Other_4_Ack, LINE_IE(result), LINE_IE(item_kind))
LINE_FORM(Other_5_Ack, LINE_IE(result), LINE_IE(item_kind), LINE_IE(item_id), LINE_IE(item_data))
LINE_FORM(Other_6, LINE_IE(segment_ind), LINE_IE(item_kind), LINE_IE(item_text))
LINE_FORM(Other_7, LINE_IE(segment_ind), LINE_IE(version), LINE_IE(user_ind), LINE_IE(user_name),
          LINE_IE(password))
LINE_FORM(Other_8, LINE_IE(segment_ind), LINE_IE(item_kind), LINE_IE(caller), LINE_IE(called),
          LINE_IE(time_fix))
LINE_FORM(Other_9_Ack, LINE_IE(result), LINE_IE(user_ind), LINE_IE(entry_a), LINE_IE(entry_b))

#undef LINE_FORM
#undef LINE_IE
