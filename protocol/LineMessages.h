/*
 * Declares one plain record for each request or reply of the line protocol, grouped by kProInd
 * into account, fax, marketing-region, address-book and further forms. LINE_FOR_EACH_FORM names
 * all 70 again so that generic code can be stamped out once per form. A struct added here without
 * an X() line in that macro is left out of any code the macro drives. A request and its Ack share
 * both kProInd and kMsgType, so the two numbers alone do not say which record a message fills; the
 * direction must. Every _Ack form puts result right after head, and every other form except
 * Fax_Process puts segment_ind there.
 */
#pragma once

// The 70 message forms of the fax-server protocol. Each record is the header
// followed by one member per element of the form; a repeated element is a
// list kept in arrival or sending order. kProInd and kMsgType give the form's
// group and number.

#include "LineTypes.h"

// ---- Group 2: account ----

struct LINE_MSG_Auth_Login
{
    // Static constexpr, so the numbers take no space in a record and can be read from the type
    // alone, as in LINE_MSG_Auth_Login::kMsgType; LINE_MSG_Auth_Login_Ack has the same pair.
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 1;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    // version also appears in Login_Ack, both Upgrade_Info forms and Other_7, always as the same
    // element type.
    LINE_IE_FLAGGED version;
    // user_ind here and in Login_Ack, Other_7 and Other_9_Ack are the only uses of
    // LINE_IE_USER_IND.
    LINE_IE_USER_IND user_ind;
    LINE_IE_FLAGGED user_name;
    // The four elements after segment_ind match Other_7 member for member, yet kProInd differs, so
    // a filled Auth_Login cannot stand in for Other_7.
    LINE_IE_FLAGGED password;
};

struct LINE_MSG_Auth_Login_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 1;
    LINE_MSG_HEAD head;
    // The group-2 Acks for Quit, Modify_Pass, Heartbeat, Cli_Trans and Srv_Trans carry nothing but
    // result; this one adds six members after it.
    LINE_IE_RESULT result;
    LINE_IE_FLAGGED version;
    LINE_IE_USER_IND user_ind;
    LINE_IE_FLAGGED corp_name;
    LINE_IE_FLAGGED account_text;
    // A single department here, whereas Department_Info_Ack returns a list of the same element
    // type.
    LINE_IE_DEPARTMENT department;
    // balance is carried as the same U32 element by Login_Ack, Srv_Trans and Balance_Info_Ack.
    LINE_IE_U32 balance;
};

struct LINE_MSG_Auth_Quit
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 2;
    LINE_MSG_HEAD head;
    // Quit sends only segment_ind, as do Heartbeat, Department_Info, Balance_Info, Fm_Country_Info
    // and Fm_Vocation_Info; with identical members, only kProInd and kMsgType tell these requests
    // apart.
    LINE_IE_BYTE segment_ind;
};

struct LINE_MSG_Auth_Quit_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
};

struct LINE_MSG_Auth_Modify_Pass
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FLAGGED password;
    // password and new_password share one element type, so nothing in the types stops the two from
    // being swapped when the record is filled.
    LINE_IE_FLAGGED new_password;
};

struct LINE_MSG_Auth_Modify_Pass_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
};

struct LINE_MSG_Auth_Upgrade_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FLAGGED version;
};

struct LINE_MSG_Auth_Upgrade_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FLAGGED version;
    // The Ack carries its own version member beside upgrade_info, separate from the request's
    // version member.
    LINE_IE_FLAGGED upgrade_info;
};

struct LINE_MSG_Auth_Heartbeat
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
};

struct LINE_MSG_Auth_Heartbeat_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
};

struct LINE_MSG_Auth_Cli_Trans
{
    // Group-2 types run 1 to 5 and then 16 to 19; nothing is declared for 6 to 15.
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 16;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    // cli_trans_text and srv_trans_text are distinct members; the server form adds balance and
    // trans_kind before its text.
    LINE_IE_FLAGGED cli_trans_text;
};

struct LINE_MSG_Auth_Cli_Trans_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 16;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
};

// The server asks with this form; the client answers with the Ack.
struct LINE_MSG_Auth_Srv_Trans
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 17;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_U32 balance;
    // Srv_Trans is the only group-2 request carrying balance and the only user of
    // LINE_IE_TRANS_KIND.
    LINE_IE_TRANS_KIND trans_kind;
    LINE_IE_FLAGGED srv_trans_text;
};

struct LINE_MSG_Auth_Srv_Trans_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 17;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
};

struct LINE_MSG_Auth_Department_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 18;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
};

struct LINE_MSG_Auth_Department_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 18;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    std::vector<LINE_IE_DEPARTMENT> department;
};

struct LINE_MSG_Auth_Balance_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 19;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
};

struct LINE_MSG_Auth_Balance_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_AUTH, kMsgType = 19;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_U32 balance;
};

// ---- Group 3: fax ----

struct LINE_MSG_Fax_Server_Seq
{
    // Server_Seq and Pool_List send the same three members, so only kMsgType 1 versus 2 separates
    // them.
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 1;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    // fax_ind follows segment_ind or result in every group-3 form except Fax_Process.
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 sync_seq;
};

struct LINE_MSG_Fax_Server_Seq_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 1;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
    // The Ack echoes fax_ind and sync_seq but has no list; Pool_List_Ack drops sync_seq and
    // returns fax_seq_id entries instead.
    LINE_IE_U32 sync_seq;
};

struct LINE_MSG_Fax_Pool_List
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 sync_seq;
};

struct LINE_MSG_Fax_Pool_List_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
    // Each entry is the same element type as the single fax_seq_id that Fax_Info, Fax_Req_Cont and
    // Fax_Req_State send.
    std::vector<LINE_IE_U32> fax_seq_id;
};

struct LINE_MSG_Fax_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 fax_seq_id;
};

struct LINE_MSG_Fax_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 3;
    LINE_MSG_HEAD head;
    // With 28 members after head this is the largest form in the file.
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 fax_seq_id;
    LINE_IE_U16 part_tag;
    LINE_IE_FLAGGED user_name;
    LINE_IE_FLAGGED fax_subject;
    LINE_IE_BYTE cov_status;
    // time_up, time_fix, time_begin and time_end are four separate U32 members; only time_fix also
    // appears elsewhere, in Fax_Up_Info and Other_8.
    LINE_IE_U32 time_up;
    // fax_marks and caller sit in the same order in Fax_Up_Info, which adds the called list after
    // caller; fax_size and time_fix come in opposite order in the two forms, so they cannot be
    // copied across by position.
    LINE_IE_FAX_MARKS fax_marks;
    LINE_IE_RAW caller;
    LINE_IE_U16 fax_pages;
    LINE_IE_U32 fax_size;
    LINE_IE_U32 time_fix;
    LINE_IE_U32 time_begin;
    LINE_IE_U32 time_end;
    // From fi_state_ind through fax_charge the members run in the same order as in
    // Fax_Req_State_Ack, so one reader of that run can serve both forms.
    LINE_IE_BYTE fi_state_ind;
    // number_state is a list here and in Fax_Req_State_Ack, the only forms using
    // LINE_IE_NUMBER_STATE.
    std::vector<LINE_IE_NUMBER_STATE> number_state;
    LINE_IE_FLAGGED country_info;
    LINE_IE_FLAGGED province_info;
    LINE_IE_FLAGGED city_info;
    LINE_IE_FLAGGED vocation_info;
    LINE_IE_U32 total_num;
    LINE_IE_U32 send_num;
    LINE_IE_U32 success_num;
    LINE_IE_U32 bill_num;
    LINE_IE_U32 fax_charge;
    // if_success_total and if_money_total close only this form and Fax_Up_Info.
    LINE_IE_U32 if_success_total;
    LINE_IE_U32 if_money_total;
};

struct LINE_MSG_Fax_Req_Cont
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 fax_seq_id;
};

struct LINE_MSG_Fax_Req_Cont_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 fax_seq_id;
    LINE_IE_FLAGGED fax_content;
};

struct LINE_MSG_Fax_Up_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
    // Subject, marks, caller, pages, size, time_fix and the four region selectors here reappear in
    // Fax_Info_Ack, but the Ack lists number_state entries where this form lists called.
    LINE_IE_FLAGGED fax_subject;
    // accessory_type is the only use of LINE_IE_ACCESSORY.
    std::vector<LINE_IE_ACCESSORY> accessory_type;
    LINE_IE_FAX_MARKS fax_marks;
    LINE_IE_RAW caller;
    std::vector<LINE_IE_RAW> called;
    LINE_IE_U16 fax_pages;
    LINE_IE_U32 time_fix;
    LINE_IE_U32 fax_size;
    LINE_IE_FLAGGED country_info;
    LINE_IE_FLAGGED province_info;
    LINE_IE_FLAGGED city_info;
    LINE_IE_FLAGGED vocation_info;
    LINE_IE_U32 if_success_total;
    LINE_IE_U32 if_money_total;
};

struct LINE_MSG_Fax_Up_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 5;
    LINE_MSG_HEAD head;
    // No fax_seq_id here: an upload's id first appears in Fax_Up_Cont_Ack.
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
};

struct LINE_MSG_Fax_Up_Cont
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 6;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_FLAGGED fax_content;
};

struct LINE_MSG_Fax_Up_Cont_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 6;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 fax_seq_id;
};

struct LINE_MSG_Fax_Req_Operate
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 7;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
    // A list of ids in one request; the Ack returns its own list, so which ids it names must be
    // read from the reply rather than taken from the request.
    std::vector<LINE_IE_U32> fax_seq_id;
};

struct LINE_MSG_Fax_Req_Operate_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 7;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
    std::vector<LINE_IE_U32> fax_seq_id;
};

struct LINE_MSG_Fax_Req_State
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 8;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 fax_seq_id;
};

struct LINE_MSG_Fax_Req_State_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 8;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
    LINE_IE_U32 fax_seq_id;
    // Unlike Fax_Info_Ack it has no part_tag, times, caller or if_ totals, only cov_status and the
    // status run.
    LINE_IE_BYTE cov_status;
    LINE_IE_BYTE fi_state_ind;
    std::vector<LINE_IE_NUMBER_STATE> number_state;
    LINE_IE_FLAGGED country_info;
    LINE_IE_FLAGGED province_info;
    LINE_IE_FLAGGED city_info;
    LINE_IE_FLAGGED vocation_info;
    LINE_IE_U32 total_num;
    LINE_IE_U32 send_num;
    LINE_IE_U32 success_num;
    LINE_IE_U32 bill_num;
    LINE_IE_U32 fax_charge;
};

// Carried for completeness; no part of the client builds or reads it.
struct LINE_MSG_Fax_9
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 9;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FAX_IND fax_ind;
};

struct LINE_MSG_Fax_9_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 9;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FAX_IND fax_ind;
};

// Sent by the server unasked while an upload runs.
struct LINE_MSG_Fax_Process
{
    static constexpr uint8_t kProInd = LINE_PRO_FAX, kMsgType = 10;
    LINE_MSG_HEAD head;
    // The only non-Ack form that starts with result, and kMsgType 10 has no request or Ack
    // partner.
    LINE_IE_RESULT result;
};

// ---- Group 4: marketing regions and voice prompt ----

struct LINE_MSG_Fm_Req_Sound
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 1;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    // voice_ind with voice_data appears both ways: Req_Sound_Ack returns the pair and Set_Sound
    // sends it.
    LINE_IE_VOICE_IND voice_ind;
};

struct LINE_MSG_Fm_Req_Sound_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 1;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_VOICE_IND voice_ind;
    LINE_IE_FLAGGED voice_data;
};

struct LINE_MSG_Fm_Set_Sound
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_VOICE_IND voice_ind;
    LINE_IE_FLAGGED voice_data;
};

struct LINE_MSG_Fm_Set_Sound_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
};

struct LINE_MSG_Fm_Country_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
};

struct LINE_MSG_Fm_Country_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    // Each country entry is the same element type that Province_Info, City_Info and People_Count
    // send as their country_info selector.
    std::vector<LINE_IE_FLAGGED> country_info;
};

struct LINE_MSG_Fm_Province_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    // Region lookups narrow step by step: Province_Info names a country, City_Info a country and
    // province, and each Ack echoes those selectors before its list.
    LINE_IE_FLAGGED country_info;
};

struct LINE_MSG_Fm_Province_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FLAGGED country_info;
    std::vector<LINE_IE_FLAGGED> province_info;
};

struct LINE_MSG_Fm_City_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FLAGGED country_info;
    LINE_IE_FLAGGED province_info;
};

struct LINE_MSG_Fm_City_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FLAGGED country_info;
    LINE_IE_FLAGGED province_info;
    std::vector<LINE_IE_FLAGGED> city_info;
};

struct LINE_MSG_Fm_Vocation_Info
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 6;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
};

struct LINE_MSG_Fm_Vocation_Info_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 6;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    // Like Country_Info_Ack, this list is asked for with no selector; its entries match
    // People_Count's vocation_info member.
    std::vector<LINE_IE_FLAGGED> vocation_info;
};

struct LINE_MSG_Fm_People_Count
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 7;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FLAGGED country_info;
    LINE_IE_FLAGGED province_info;
    LINE_IE_FLAGGED city_info;
    // People_Count takes all four selectors at once; its Ack echoes them and adds total_num, the
    // same member name Fax_Info_Ack and Fax_Req_State_Ack use.
    LINE_IE_FLAGGED vocation_info;
};

struct LINE_MSG_Fm_People_Count_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_FM, kMsgType = 7;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_FLAGGED country_info;
    LINE_IE_FLAGGED province_info;
    LINE_IE_FLAGGED city_info;
    LINE_IE_FLAGGED vocation_info;
    LINE_IE_U32 total_num;
};

// ---- Group 5: address-book synchronisation ----

struct LINE_MSG_Addr_Swap_Sync_Anchors
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 1;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    // addrlist_ind appears in every address-book request and in the Swap_Sync_Anchors,
    // Init_Session and Close_Session Acks, but not in the two Record Acks.
    LINE_IE_ADDRLIST_IND addrlist_ind;
    // The request and Ack carry the same addrlist_ind and al_sync_id members, and Init_Session
    // adds record_count to both.
    LINE_IE_U32 al_sync_id;
};

struct LINE_MSG_Addr_Swap_Sync_Anchors_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 1;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_ADDRLIST_IND addrlist_ind;
    LINE_IE_U32 al_sync_id;
};

struct LINE_MSG_Addr_Init_Session
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_ADDRLIST_IND addrlist_ind;
    LINE_IE_U32 al_sync_id;
    LINE_IE_U32 record_count;
};

struct LINE_MSG_Addr_Init_Session_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_ADDRLIST_IND addrlist_ind;
    LINE_IE_U32 al_sync_id;
    LINE_IE_U32 record_count;
};

struct LINE_MSG_Addr_Up_Record
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_ADDRLIST_IND addrlist_ind;
    // LUID is a U16, while record_index in the Down_Record forms is a U32.
    LINE_IE_U16 LUID;
    LINE_IE_U32 sync_anchor;
    LINE_IE_FLAGGED record_data;
};

struct LINE_MSG_Addr_Up_Record_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    // The Ack echoes LUID, sync_anchor and record_data in the request's member order.
    LINE_IE_U16 LUID;
    LINE_IE_U32 sync_anchor;
    LINE_IE_FLAGGED record_data;
};

// Both ways: the client asks with it and the server sends each record with it.
// record_index comes before LUID here; on the wire LUID comes first.
struct LINE_MSG_Addr_Down_Record
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_ADDRLIST_IND addrlist_ind;
    LINE_IE_U32 record_index;
    // Code that writes or reads this form by walking members in declaration order would put
    // record_index and LUID the wrong way round.
    LINE_IE_U16 LUID;
    LINE_IE_U32 sync_anchor;
    LINE_IE_FLAGGED record_data;
};

struct LINE_MSG_Addr_Down_Record_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    // Here record_index precedes LUID too, and neither sync_anchor nor record_data comes back.
    LINE_IE_U32 record_index;
    LINE_IE_U16 LUID;
};

struct LINE_MSG_Addr_Close_Session
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_ADDRLIST_IND addrlist_ind;
    // Closing carries sync_anchor rather than the al_sync_id of Swap_Sync_Anchors and
    // Init_Session.
    LINE_IE_U32 sync_anchor;
};

struct LINE_MSG_Addr_Close_Session_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_ADDR, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_ADDRLIST_IND addrlist_ind;
    LINE_IE_U32 sync_anchor;
};

// ---- Further forms, built and read by no part of the client ----

struct LINE_MSG_Other_1_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 1;
    LINE_MSG_HEAD head;
    // In this group the Acks use types 1, 3, 4, 5 and 9 and the other forms 2, 6, 7 and 8, so no
    // type has both a request and an Ack, unlike every pair in groups 2 to 5.
    LINE_IE_RESULT result;
};

struct LINE_MSG_Other_2
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 2;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_ITEM_KIND item_kind;
    // item_kind with item_id also follows result in Other_3_Ack and Other_5_Ack; Other_4_Ack keeps
    // item_kind alone.
    LINE_IE_U32 item_id;
};

struct LINE_MSG_Other_3_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 3;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_ITEM_KIND item_kind;
    LINE_IE_U32 item_id;
};

struct LINE_MSG_Other_4_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 4;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_ITEM_KIND item_kind;
};

struct LINE_MSG_Other_5_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 5;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_ITEM_KIND item_kind;
    LINE_IE_U32 item_id;
    // The only LINE_IE_TAGGED member in the file.
    LINE_IE_TAGGED item_data;
};

struct LINE_MSG_Other_6
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 6;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_ITEM_KIND item_kind;
    // Other_6 pairs item_kind with a single item_text instead of an id.
    LINE_IE_FLAGGED item_text;
};

struct LINE_MSG_Other_7
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 7;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_FLAGGED version;
    LINE_IE_USER_IND user_ind;
    LINE_IE_FLAGGED user_name;
    LINE_IE_FLAGGED password;
};

struct LINE_MSG_Other_8
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 8;
    LINE_MSG_HEAD head;
    LINE_IE_BYTE segment_ind;
    LINE_IE_ITEM_KIND item_kind;
    LINE_IE_RAW caller;
    // caller, called and time_fix use the same element types as in Fax_Up_Info.
    std::vector<LINE_IE_RAW> called;
    LINE_IE_U32 time_fix;
};

struct LINE_MSG_Other_9_Ack
{
    static constexpr uint8_t kProInd = LINE_PRO_OTHER, kMsgType = 9;
    LINE_MSG_HEAD head;
    LINE_IE_RESULT result;
    LINE_IE_USER_IND user_ind;
    // entry_a and entry_b hold the same element type and are the only LINE_IE_COUNTED members, so
    // only the member tells which list an entry belongs to.
    std::vector<LINE_IE_COUNTED> entry_a;
    std::vector<LINE_IE_COUNTED> entry_b;
};

// Every form, for code that handles all of them alike:
// LINE_FOR_EACH_FORM(X) expands X(Name) once per form.
#define LINE_FOR_EACH_FORM(X)                                                                      \
    X(Auth_Login)                                                                                  \
    X(Auth_Login_Ack)                                                                              \
    X(Auth_Quit)                                                                                   \
    X(Auth_Quit_Ack)                                                                               \
    X(Auth_Modify_Pass)                                                                            \
    X(Auth_Modify_Pass_Ack)                                                                        \
    X(Auth_Upgrade_Info)                                                                           \
    X(Auth_Upgrade_Info_Ack)                                                                       \
    X(Auth_Heartbeat)                                                                              \
    X(Auth_Heartbeat_Ack)                                                                          \
    X(Auth_Cli_Trans)                                                                              \
    X(Auth_Cli_Trans_Ack)                                                                          \
    X(Auth_Srv_Trans)                                                                              \
    X(Auth_Srv_Trans_Ack)                                                                          \
    X(Auth_Department_Info)                                                                        \
    X(Auth_Department_Info_Ack)                                                                    \
    X(Auth_Balance_Info)                                                                           \
    X(Auth_Balance_Info_Ack)                                                                       \
    X(Fax_Server_Seq)                                                                              \
    X(Fax_Server_Seq_Ack)                                                                          \
    X(Fax_Pool_List)                                                                               \
    X(Fax_Pool_List_Ack)                                                                           \
    X(Fax_Info)                                                                                    \
    X(Fax_Info_Ack)                                                                                \
    X(Fax_Req_Cont)                                                                                \
    X(Fax_Req_Cont_Ack)                                                                            \
    X(Fax_Up_Info)                                                                                 \
    X(Fax_Up_Info_Ack)                                                                             \
    X(Fax_Up_Cont)                                                                                 \
    X(Fax_Up_Cont_Ack)                                                                             \
    X(Fax_Req_Operate)                                                                             \
    X(Fax_Req_Operate_Ack)                                                                         \
    X(Fax_Req_State)                                                                               \
    X(Fax_Req_State_Ack)                                                                           \
    X(Fax_9)                                                                                       \
    X(Fax_9_Ack)                                                                                   \
    X(Fax_Process)                                                                                 \
    X(Fm_Req_Sound)                                                                                \
    X(Fm_Req_Sound_Ack)                                                                            \
    X(Fm_Set_Sound)                                                                                \
    X(Fm_Set_Sound_Ack)                                                                            \
    X(Fm_Country_Info)                                                                             \
    X(Fm_Country_Info_Ack)                                                                         \
    X(Fm_Province_Info)                                                                            \
    X(Fm_Province_Info_Ack)                                                                        \
    X(Fm_City_Info)                                                                                \
    X(Fm_City_Info_Ack)                                                                            \
    X(Fm_Vocation_Info)                                                                            \
    X(Fm_Vocation_Info_Ack)                                                                        \
    X(Fm_People_Count)                                                                             \
    X(Fm_People_Count_Ack)                                                                         \
    X(Addr_Swap_Sync_Anchors)                                                                      \
    X(Addr_Swap_Sync_Anchors_Ack)                                                                  \
    X(Addr_Init_Session)                                                                           \
    X(Addr_Init_Session_Ack)                                                                       \
    X(Addr_Up_Record)                                                                              \
    X(Addr_Up_Record_Ack)                                                                          \
    X(Addr_Down_Record)                                                                            \
    X(Addr_Down_Record_Ack)                                                                        \
    X(Addr_Close_Session)                                                                          \
    X(Addr_Close_Session_Ack)                                                                      \
    X(Other_1_Ack)                                                                                 \
    X(Other_2)                                                                                     \
    X(Other_3_Ack)                                                                                 \
    X(Other_4_Ack)                                                                                 \
    X(Other_5_Ack)                                                                                 \
    X(Other_6)                                                                                     \
    X(Other_7)                                                                                     \
    X(Other_8)                                                                                     \
    X(Other_9_Ack)
