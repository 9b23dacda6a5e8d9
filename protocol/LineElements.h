/*
 * Declares the setters the message builders call to fill element records before a form is packed.
 * They neither know nor check which form a record belongs to. The form tables fix which elements a
 * message carries, and only records marked present are written.
 */
#pragma once

// Setters of the 60 message elements. Each takes its values and the element
// record last, stores them, marks the element present and returns 1; it
// returns 0 and leaves the record unchanged when it refuses: a null record,
// a time of 0, or a (length, data) pair with length <= 0 or null data.
// Bit-field values are stored as given and cut to their width when packed.

#include "LineTypes.h"

// Segment, Cov_Status and Fi_State_Ind share LINE_IE_BYTE, so each accepts the others' records.
// Only the member that the form names decides which tag is sent.
int Vexo_Line_Set_Segment(uint8_t value, LINE_IE_BYTE* ie);
int Vexo_Line_Set_Result(uint16_t result_code, uint8_t result_aux, LINE_IE_RESULT* ie);
// Both entries take the same counted record; entry_flag is stored as given, and the length becomes
// the record's own count.
int Vexo_Line_Set_Entry_A(uint8_t entry_flag, int32_t length, const char* data,
                          LINE_IE_COUNTED* ie);
int Vexo_Line_Set_Entry_B(uint8_t entry_flag, int32_t length, const char* data,
                          LINE_IE_COUNTED* ie);

int Vexo_Line_Set_User_Ind(uint8_t user_kind_lo, uint8_t user_kind_hi, uint8_t market_ind,
                           LINE_IE_USER_IND* ie);
// The whole-text setters take no piece flags and store 1 for both.
int Vexo_Line_Set_User_Name(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Password(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_New_Password(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Corp_Name(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Account_Text(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Balance(uint32_t value, LINE_IE_U32* ie);
// Setters with first_piece and last_piece store both flags as passed, and the caller chooses them.
// A value sent in one piece has both set to 1, as the whole-text setters store.
int Vexo_Line_Set_Cli_Trans_Text(uint8_t first_piece, uint8_t last_piece, int32_t length,
                                 const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Trans_Kind(uint8_t value, LINE_IE_TRANS_KIND* ie);
int Vexo_Line_Set_Version(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Upgrade_Info(uint8_t first_piece, uint8_t last_piece, int32_t length,
                               const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Srv_Trans_Text(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Part_Tag(uint16_t value, LINE_IE_U16* ie);
// Refused unless the name is non-empty, even though the two ids alone would fit the record.
int Vexo_Line_Set_Department(uint16_t dept_id, uint16_t dept_aux, int32_t length, const char* data,
                             LINE_IE_DEPARTMENT* ie);

int Vexo_Line_Set_Fax_Ind(uint8_t file_no, uint8_t local_img, uint8_t rep, uint8_t srv_convert,
                          uint8_t pool_type, uint8_t op_code, LINE_IE_FAX_IND* ie);
int Vexo_Line_Set_Sync_Seq(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Fax_Seq_Id(uint32_t value, LINE_IE_U32* ie);
// Caller and Called fill the bare byte record, which has no flags or count.
int Vexo_Line_Set_Caller(int32_t length, const char* data, LINE_IE_RAW* ie);
int Vexo_Line_Set_Called(int32_t length, const char* data, LINE_IE_RAW* ie);
int Vexo_Line_Set_Fax_Subject(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Cov_Status(uint8_t value, LINE_IE_BYTE* ie);
int Vexo_Line_Set_Fax_Marks(uint8_t secret_ind, uint8_t sec_recv, LINE_IE_FAX_MARKS* ie);
int Vexo_Line_Set_Accessory_Type(uint8_t acc_index, uint8_t acc_convert, int32_t length,
                                 const char* data, LINE_IE_ACCESSORY* ie);
int Vexo_Line_Set_Fax_Pages(uint16_t value, LINE_IE_U16* ie);
int Vexo_Line_Set_Fax_Size(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Fax_Content(uint8_t first_piece, uint8_t last_piece, int32_t length,
                              const char* data, LINE_IE_FLAGGED* ie);
// Of the uint32_t setters only these four refuse 0. Balance, Fax_Size, Fax_Charge and the counters
// store 0 as a present value.
int Vexo_Line_Set_Time_Up(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Time_Fix(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Time_Begin(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Time_End(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Fi_State_Ind(uint8_t value, LINE_IE_BYTE* ie);
// error_code is kept only when not 0, retrytime only when error_code is kept
// and retrytime is not 0; the extension bits follow.
int Vexo_Line_Set_Number_State(uint8_t state_code, uint8_t error_code, uint32_t retrytime,
                               int32_t length, const char* data, LINE_IE_NUMBER_STATE* ie);
int Vexo_Line_Set_Fax_Charge(uint32_t value, LINE_IE_U32* ie);

int Vexo_Line_Set_Country_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Province_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_City_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Vocation_Info(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Total_Num(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Send_Num(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Success_Num(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Bill_Num(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_If_Success_Total(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_If_Money_Total(uint32_t value, LINE_IE_U32* ie);

// The voice indicator and voice data are separate records. Fm_Req_Sound_Ack and Fm_Set_Sound carry
// both, while Fm_Req_Sound carries only the indicator.
int Vexo_Line_Set_Voice_Ind(uint8_t voice_kind, uint8_t voice_mode, LINE_IE_VOICE_IND* ie);
int Vexo_Line_Set_Voice_Data(uint8_t first_piece, uint8_t last_piece, int32_t length,
                             const char* data, LINE_IE_FLAGGED* ie);

int Vexo_Line_Set_Al_Sync_Id(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Sync_Anchor(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Addrlist_Ind(uint8_t list_a, uint8_t list_b, uint8_t list_c, uint8_t list_d,
                               LINE_IE_ADDRLIST_IND* ie);
int Vexo_Line_Set_Record_Count(uint32_t value, LINE_IE_U32* ie);
// LUID shares LINE_IE_U16 with Part_Tag and Fax_Pages and stores any value, 0 included.
int Vexo_Line_Set_LUID(uint16_t value, LINE_IE_U16* ie);
int Vexo_Line_Set_Record_Index(uint32_t value, LINE_IE_U32* ie);
int Vexo_Line_Set_Record_Data(int32_t length, const char* data, LINE_IE_FLAGGED* ie);

int Vexo_Line_Set_Item_Kind(uint8_t value, LINE_IE_ITEM_KIND* ie);
// Item_Data takes a code byte with its data in a tagged record, while Item_Text is plain whole
// text.
int Vexo_Line_Set_Item_Data(uint8_t item_code, int32_t length, const char* data,
                            LINE_IE_TAGGED* ie);
int Vexo_Line_Set_Item_Text(int32_t length, const char* data, LINE_IE_FLAGGED* ie);
int Vexo_Line_Set_Item_Id(uint32_t value, LINE_IE_U32* ie);
