/*
 * Fills element records for the message builders before a form is packed. Every public setter goes
 * through one of a few local helpers: SetValue for records with one value member, SetFlagged and
 * SetWholeText for text with piece flags, SetRaw and SetCounted for plain and counted bytes.
 * Records with several fields are filled in place. Each setter checks its inputs before it writes
 * anything, so a refused call leaves the record exactly as it was. The present mark is set only
 * after the fields, and the packer writes only records that carry it. Nothing here clears a
 * record; that is left to the codec's Clear functions.
 */
#include "LineElements.h"

namespace
{

// Shared refusal test for every (length, data) setter. A zero or negative length, or a null
// pointer, rejects the element, so an empty text can never be marked present.
bool IsUsableData(int32_t length, const char* data)
{
    return length > 0 && data != nullptr;
}

// Ie is deduced from the record pointer and Value from the argument, so one template serves every
// record with a single value member. That covers LINE_IE_BYTE, LINE_IE_U16, LINE_IE_U32 and the
// two kind records, and the value is converted to the member's type on assignment.
template <class Ie, class Value> int SetValue(Value value, Ie* ie)
{
    if (ie == nullptr)
        return 0;
    // Overwrites any earlier value, so repeated calls on the same record keep only the last one.
    ie->value = value;
    ie->present = 1;
    return 1;
}

// A time of 0 means "no time" and is never sent.
int SetTime(uint32_t value, LINE_IE_U32* ie)
{
    // The zero test comes before the null test, so a time of 0 returns 0 even for a null record. A
    // record set by an earlier call keeps its old time and its present mark, because passing 0
    // does not unset it.
    if (value == 0)
        return 0;
    return SetValue(value, ie);
}

// Stores both piece flags as given, with a copy of exactly length bytes. The length has already
// been checked positive, so the size_t conversion cannot wrap.
int SetFlagged(uint8_t first_piece, uint8_t last_piece, int32_t length, const char* data,
               LINE_IE_FLAGGED* ie)
{
    if (ie == nullptr || !IsUsableData(length, data))
        return 0;
    ie->first_piece = first_piece;
    ie->last_piece = last_piece;
    ie->data.assign(data, size_t(length));
    ie->present = 1;
    return 1;
}

// A text sent whole is its own first and last piece.
int SetWholeText(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetFlagged(1, 1, length, data, ie);
}

// Like SetFlagged but without piece flags; Set_Caller and Set_Called use this bare record.
int SetRaw(int32_t length, const char* data, LINE_IE_RAW* ie)
{
    if (ie == nullptr || !IsUsableData(length, data))
        return 0;
    ie->data.assign(data, size_t(length));
    ie->present = 1;
    return 1;
}

// Stores the byte count in entry_len beside the copied bytes, so the record carries its own length
// field. Entry_A and Entry_B share this helper and differ only in the record the caller passes.
int SetCounted(uint8_t entry_flag, int32_t length, const char* data, LINE_IE_COUNTED* ie)
{
    if (ie == nullptr || !IsUsableData(length, data))
        return 0;
    ie->entry_flag = entry_flag;
    ie->entry_len = uint8_t(length);
    ie->data.assign(data, size_t(length));
    ie->present = 1;
    return 1;
}

} // namespace

int Vexo_Line_Set_Segment(uint8_t value, LINE_IE_BYTE* ie)
{
    return SetValue(value, ie);
}

// Fills both fields together; the record has no single value member, so it cannot go through
// SetValue.
int Vexo_Line_Set_Result(uint16_t result_code, uint8_t result_aux, LINE_IE_RESULT* ie)
{
    if (ie == nullptr)
        return 0;
    ie->result_code = result_code;
    ie->result_aux = result_aux;
    ie->present = 1;
    return 1;
}

// Entry_A and Entry_B are the two counted entries of Other_9_Ack, and their setters are identical.
int Vexo_Line_Set_Entry_A(uint8_t entry_flag, int32_t length, const char* data, LINE_IE_COUNTED* ie)
{
    return SetCounted(entry_flag, length, data, ie);
}

int Vexo_Line_Set_Entry_B(uint8_t entry_flag, int32_t length, const char* data, LINE_IE_COUNTED* ie)
{
    return SetCounted(entry_flag, length, data, ie);
}

int Vexo_Line_Set_User_Ind(uint8_t user_kind_lo, uint8_t user_kind_hi, uint8_t market_ind,
                           LINE_IE_USER_IND* ie)
{
    if (ie == nullptr)
        return 0;
    ie->user_kind_lo = user_kind_lo;
    ie->user_kind_hi = user_kind_hi;
    ie->market_ind = market_ind;
    ie->present = 1;
    return 1;
}

// User name, password, new password, corporation name and account text are all sent whole. Each
// stores both piece flags as 1 and accepts no empty value.
int Vexo_Line_Set_User_Name(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Password(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_New_Password(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Corp_Name(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Account_Text(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Balance(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

// Unlike the whole-text setters, this one lets the caller choose the piece flags, as Upgrade_Info,
// Fax_Content and Voice_Data also do.
int Vexo_Line_Set_Cli_Trans_Text(uint8_t first_piece, uint8_t last_piece, int32_t length,
                                 const char* data, LINE_IE_FLAGGED* ie)
{
    return SetFlagged(first_piece, last_piece, length, data, ie);
}

int Vexo_Line_Set_Trans_Kind(uint8_t value, LINE_IE_TRANS_KIND* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Version(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Upgrade_Info(uint8_t first_piece, uint8_t last_piece, int32_t length,
                               const char* data, LINE_IE_FLAGGED* ie)
{
    return SetFlagged(first_piece, last_piece, length, data, ie);
}

int Vexo_Line_Set_Srv_Trans_Text(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Part_Tag(uint16_t value, LINE_IE_U16* ie)
{
    return SetValue(value, ie);
}

// The name is required: a department with an empty or null name is refused even though its two ids
// alone would fit the record, and then no field changes.
int Vexo_Line_Set_Department(uint16_t dept_id, uint16_t dept_aux, int32_t length, const char* data,
                             LINE_IE_DEPARTMENT* ie)
{
    if (ie == nullptr || !IsUsableData(length, data))
        return 0;
    ie->dept_id = dept_id;
    ie->dept_aux = dept_aux;
    ie->dept_name.assign(data, size_t(length));
    ie->present = 1;
    return 1;
}

int Vexo_Line_Set_Fax_Ind(uint8_t file_no, uint8_t local_img, uint8_t rep, uint8_t srv_convert,
                          uint8_t pool_type, uint8_t op_code, LINE_IE_FAX_IND* ie)
{
    if (ie == nullptr)
        return 0;
    ie->file_no = file_no;
    ie->local_img = local_img;
    ie->rep = rep;
    ie->srv_convert = srv_convert;
    ie->pool_type = pool_type;
    ie->op_code = op_code;
    ie->present = 1;
    return 1;
}

int Vexo_Line_Set_Sync_Seq(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Fax_Seq_Id(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Caller(int32_t length, const char* data, LINE_IE_RAW* ie)
{
    return SetRaw(length, data, ie);
}

int Vexo_Line_Set_Called(int32_t length, const char* data, LINE_IE_RAW* ie)
{
    return SetRaw(length, data, ie);
}

int Vexo_Line_Set_Fax_Subject(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Cov_Status(uint8_t value, LINE_IE_BYTE* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Fax_Marks(uint8_t secret_ind, uint8_t sec_recv, LINE_IE_FAX_MARKS* ie)
{
    if (ie == nullptr)
        return 0;
    ie->secret_ind = secret_ind;
    ie->sec_recv = sec_recv;
    ie->present = 1;
    return 1;
}

// acc_len is filled from the same length as the copied bytes, as entry_len is in SetCounted.
int Vexo_Line_Set_Accessory_Type(uint8_t acc_index, uint8_t acc_convert, int32_t length,
                                 const char* data, LINE_IE_ACCESSORY* ie)
{
    if (ie == nullptr || !IsUsableData(length, data))
        return 0;
    ie->acc_index = acc_index;
    ie->acc_convert = acc_convert;
    ie->acc_len = uint8_t(length);
    ie->data.assign(data, size_t(length));
    ie->present = 1;
    return 1;
}

int Vexo_Line_Set_Fax_Pages(uint16_t value, LINE_IE_U16* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Fax_Size(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Fax_Content(uint8_t first_piece, uint8_t last_piece, int32_t length,
                              const char* data, LINE_IE_FLAGGED* ie)
{
    return SetFlagged(first_piece, last_piece, length, data, ie);
}

// The four time setters route through SetTime, so each treats 0 as absent. Set_Fax_Size and the
// other uint32_t setters instead store 0 and mark it present.
int Vexo_Line_Set_Time_Up(uint32_t value, LINE_IE_U32* ie)
{
    return SetTime(value, ie);
}

int Vexo_Line_Set_Time_Fix(uint32_t value, LINE_IE_U32* ie)
{
    return SetTime(value, ie);
}

int Vexo_Line_Set_Time_Begin(uint32_t value, LINE_IE_U32* ie)
{
    return SetTime(value, ie);
}

int Vexo_Line_Set_Time_End(uint32_t value, LINE_IE_U32* ie)
{
    return SetTime(value, ie);
}

int Vexo_Line_Set_Fi_State_Ind(uint8_t value, LINE_IE_BYTE* ie)
{
    return SetValue(value, ie);
}

// Worked cases: error 5 with retry 30 gives ext1 1, error 5, ext2 1, retry 30. Error 5 with retry
// 0 gives ext2 0 and retry 0. Error 0 with retry 30 gives ext1 0, ext2 0 and both codes 0, so the
// retry is dropped. Every field is rewritten, so a second call clears codes left by the first.
int Vexo_Line_Set_Number_State(uint8_t state_code, uint8_t error_code, uint32_t retrytime,
                               int32_t length, const char* data, LINE_IE_NUMBER_STATE* ie)
{
    if (ie == nullptr || !IsUsableData(length, data))
        return 0;
    // The retry time rides behind the error code in the chain, so it cannot be
    // sent without one.
    const bool hasError = error_code != 0;
    const bool hasRetry = hasError && retrytime != 0;
    ie->state_code = state_code;
    ie->ext1 = hasError ? 1 : 0;
    ie->error_code = hasError ? error_code : 0;
    ie->ext2 = hasRetry ? 1 : 0;
    ie->retrytime = hasRetry ? retrytime : 0;
    ie->num.assign(data, size_t(length));
    ie->present = 1;
    return 1;
}

int Vexo_Line_Set_Fax_Charge(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Country_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Province_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_City_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Vocation_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Total_Num(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Send_Num(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Success_Num(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Bill_Num(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_If_Success_Total(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_If_Money_Total(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

// Sets the indicator that the Fm sound forms carry; the sound bytes themselves go through
// Set_Voice_Data.
int Vexo_Line_Set_Voice_Ind(uint8_t voice_kind, uint8_t voice_mode, LINE_IE_VOICE_IND* ie)
{
    if (ie == nullptr)
        return 0;
    ie->voice_kind = voice_kind;
    ie->voice_mode = voice_mode;
    ie->present = 1;
    return 1;
}

int Vexo_Line_Set_Voice_Data(uint8_t first_piece, uint8_t last_piece, int32_t length,
                             const char* data, LINE_IE_FLAGGED* ie)
{
    return SetFlagged(first_piece, last_piece, length, data, ie);
}

int Vexo_Line_Set_Al_Sync_Id(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Sync_Anchor(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

// Four list indicators, stored as given; the Addr_ forms send this record next to al_sync_id or
// sync_anchor.
int Vexo_Line_Set_Addrlist_Ind(uint8_t list_a, uint8_t list_b, uint8_t list_c, uint8_t list_d,
                               LINE_IE_ADDRLIST_IND* ie)
{
    if (ie == nullptr)
        return 0;
    ie->list_a = list_a;
    ie->list_b = list_b;
    ie->list_c = list_c;
    ie->list_d = list_d;
    ie->present = 1;
    return 1;
}

int Vexo_Line_Set_Record_Count(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_LUID(uint16_t value, LINE_IE_U16* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Record_Index(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}

int Vexo_Line_Set_Record_Data(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Item_Kind(uint8_t value, LINE_IE_ITEM_KIND* ie)
{
    return SetValue(value, ie);
}

// Pairs an item code with its bytes. Like the other data setters it refuses empty data, so an item
// code alone cannot be sent.
int Vexo_Line_Set_Item_Data(uint8_t item_code, int32_t length, const char* data, LINE_IE_TAGGED* ie)
{
    if (ie == nullptr || !IsUsableData(length, data))
        return 0;
    ie->item_code = item_code;
    ie->data.assign(data, size_t(length));
    ie->present = 1;
    return 1;
}

int Vexo_Line_Set_Item_Text(int32_t length, const char* data, LINE_IE_FLAGGED* ie)
{
    return SetWholeText(length, data, ie);
}

int Vexo_Line_Set_Item_Id(uint32_t value, LINE_IE_U32* ie)
{
    return SetValue(value, ie);
}
