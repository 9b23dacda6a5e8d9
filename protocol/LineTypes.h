#pragma once

// Records of the fax-server protocol: the message header and one record type
// per element value shape. Records are plain data in memory; the codec writes
// and reads their wire form byte by byte, never by copying a record.

#include <cstdint>
#include <string>
#include <vector>

// Message group, byte 0 of the header.
enum LINE_PRO_IND : uint8_t
{
    LINE_PRO_AUTH = 2,
    LINE_PRO_FAX = 3,
    LINE_PRO_FM = 4,
    LINE_PRO_ADDR = 5,
    // The further forms belong to no group the client speaks; a group above the
    // four keeps them apart.
    LINE_PRO_OTHER = 6,
};

// Element 2: which segment of a series a request is.
enum LINE_SEGMENT_FLAG : uint8_t
{
    LINE_SEGMENT_FIRST = 19,
    LINE_SEGMENT_MIDDLE = 20,
    LINE_SEGMENT_LAST = 21,
};

// Element 3: results the client gives meaning to.
enum LINE_RESULT_CODE : uint16_t
{
    LINE_RESULT_OK = 200,
    LINE_RESULT_TOLERATED_LAST = 206,
    LINE_RESULT_NOT_ALLOWED = 403,
    LINE_RESULT_LOW_BALANCE = 481,
};

// Element tags.
enum LINE_IE_TAG : uint8_t
{
    LINE_TAG_SEGMENT_IND = 2,
    LINE_TAG_RESULT = 3,
    LINE_TAG_ENTRY_A = 16,
    LINE_TAG_ENTRY_B = 17,
    LINE_TAG_USER_IND = 32,
    LINE_TAG_USER_NAME = 33,
    LINE_TAG_PASSWORD = 34,
    LINE_TAG_NEW_PASSWORD = 35,
    LINE_TAG_CORP_NAME = 36,
    LINE_TAG_ACCOUNT_TEXT = 37,
    LINE_TAG_BALANCE = 38,
    LINE_TAG_CLI_TRANS_TEXT = 39,
    LINE_TAG_TRANS_KIND = 40,
    LINE_TAG_VERSION = 41,
    LINE_TAG_UPGRADE_INFO = 42,
    LINE_TAG_SRV_TRANS_TEXT = 43,
    LINE_TAG_PART_TAG = 44,
    LINE_TAG_DEPARTMENT = 45,
    LINE_TAG_FAX_IND = 64,
    LINE_TAG_SYNC_SEQ = 65,
    LINE_TAG_FAX_SEQ_ID = 66,
    LINE_TAG_CALLER = 67,
    LINE_TAG_CALLED = 68,
    LINE_TAG_FAX_SUBJECT = 69,
    LINE_TAG_COV_STATUS = 70,
    LINE_TAG_FAX_MARKS = 71,
    LINE_TAG_ACCESSORY_TYPE = 73,
    LINE_TAG_FAX_PAGES = 74,
    LINE_TAG_FAX_SIZE = 75,
    LINE_TAG_FAX_CONTENT = 76,
    LINE_TAG_TIME_UP = 77,
    LINE_TAG_TIME_FIX = 78,
    LINE_TAG_TIME_BEGIN = 79,
    LINE_TAG_TIME_END = 80,
    LINE_TAG_FI_STATE_IND = 81,
    LINE_TAG_NUMBER_STATE = 82,
    LINE_TAG_FAX_CHARGE = 83,
    LINE_TAG_COUNTRY_INFO = 96,
    LINE_TAG_PROVINCE_INFO = 97,
    LINE_TAG_CITY_INFO = 98,
    LINE_TAG_VOCATION_INFO = 99,
    LINE_TAG_TOTAL_NUM = 100,
    LINE_TAG_SEND_NUM = 101,
    LINE_TAG_SUCCESS_NUM = 102,
    LINE_TAG_BILL_NUM = 103,
    LINE_TAG_IF_SUCCESS_TOTAL = 104,
    LINE_TAG_IF_MONEY_TOTAL = 105,
    LINE_TAG_VOICE_IND = 128,
    LINE_TAG_VOICE_DATA = 129,
    LINE_TAG_AL_SYNC_ID = 144,
    LINE_TAG_SYNC_ANCHOR = 145,
    LINE_TAG_ADDRLIST_IND = 146,
    LINE_TAG_RECORD_COUNT = 147,
    LINE_TAG_LUID = 148,
    LINE_TAG_RECORD_INDEX = 149,
    LINE_TAG_RECORD_DATA = 150,
    LINE_TAG_ITEM_KIND = 160,
    LINE_TAG_ITEM_DATA = 161,
    LINE_TAG_ITEM_TEXT = 162,
    LINE_TAG_ITEM_ID = 163,
};

// The 6-byte message header.
struct LINE_MSG_HEAD
{
    uint8_t pro_ind = 0;
    uint8_t head_ver = 0;
    uint8_t head_opt_lo = 0; // 4 bits
    uint8_t head_opt_hi = 0; // 4 bits
    uint16_t callref = 0;
    uint8_t rsp_flag = 0; // 1 bit, set in every answer of the server
    uint8_t msg_type = 0; // 7 bits
};

constexpr int LINE_MSG_HEAD_SIZE = 6;

// Reads the header at the start of a received message. False, with the
// header left as it was, when data is null or shorter than a header.
// Defined with the codec (LineCodec.cpp).
bool Vexo_Line_Get_Head(const uint8_t* data, int32_t length, LINE_MSG_HEAD* head);

// Shape "byte": elements 2, 70, 81.
struct LINE_IE_BYTE
{
    uint8_t present = 0;
    uint8_t value = 0;
};

// Shape "16-bit": elements 44, 74, 148.
struct LINE_IE_U16
{
    uint8_t present = 0;
    uint16_t value = 0;
};

// Shapes "32-bit" and "time".
struct LINE_IE_U32
{
    uint8_t present = 0;
    uint32_t value = 0;
};

// Element 3: a 10-bit result code and a 6-bit companion.
struct LINE_IE_RESULT
{
    uint8_t present = 0;
    uint16_t result_code = 0;
    uint8_t result_aux = 0;
};

// Element 32.
struct LINE_IE_USER_IND
{
    uint8_t present = 0;
    uint8_t user_kind_lo = 0;
    uint8_t user_kind_hi = 0;
    uint8_t market_ind = 0;
};

// Element 40.
struct LINE_IE_TRANS_KIND
{
    uint8_t present = 0;
    uint8_t value = 0;
};

// Element 64: the small fields of a fax request.
struct LINE_IE_FAX_IND
{
    uint8_t present = 0;
    uint8_t file_no = 0;
    uint8_t local_img = 0;
    uint8_t rep = 0;
    uint8_t srv_convert = 0;
    uint8_t pool_type = 0;
    uint8_t op_code = 0;
};

// Element 71.
struct LINE_IE_FAX_MARKS
{
    uint8_t present = 0;
    uint8_t secret_ind = 0;
    uint8_t sec_recv = 0;
};

// Element 128.
struct LINE_IE_VOICE_IND
{
    uint8_t present = 0;
    uint8_t voice_kind = 0;
    uint8_t voice_mode = 0;
};

// Element 146.
struct LINE_IE_ADDRLIST_IND
{
    uint8_t present = 0;
    uint8_t list_a = 0;
    uint8_t list_b = 0;
    uint8_t list_c = 0;
    uint8_t list_d = 0;
};

// Element 160.
struct LINE_IE_ITEM_KIND
{
    uint8_t present = 0;
    uint8_t value = 0;
};

// Shapes "flagged text" and "flagged bytes": a piece of a text or content.
struct LINE_IE_FLAGGED
{
    uint8_t present = 0;
    uint8_t first_piece = 0;
    uint8_t last_piece = 0;
    std::string data;
};

// Shape "raw bytes": elements 67, 68.
struct LINE_IE_RAW
{
    uint8_t present = 0;
    std::string data;
};

// Shape "counted bytes": elements 16, 17.
struct LINE_IE_COUNTED
{
    uint8_t present = 0;
    uint8_t entry_len = 0; // 7 bits
    uint8_t entry_flag = 0;
    std::string data;
};

// Element 73: one attachment of a fax being uploaded.
struct LINE_IE_ACCESSORY
{
    uint8_t present = 0;
    uint8_t acc_index = 0;   // 4 bits
    uint8_t acc_convert = 0; // 1 bit
    uint8_t acc_len = 0;     // 3 bits
    std::string data;
};

// Element 82: one destination number of a fax with its send state.
struct LINE_IE_NUMBER_STATE
{
    uint8_t present = 0;
    uint8_t ext1 = 0;
    uint8_t state_code = 0; // 7 bits
    uint8_t ext2 = 0;
    uint8_t error_code = 0; // 7 bits
    uint32_t retrytime = 0;
    std::string num;
};

// Element 45.
struct LINE_IE_DEPARTMENT
{
    uint8_t present = 0;
    uint16_t dept_id = 0;
    uint16_t dept_aux = 0;
    std::string dept_name;
};

// Element 161.
struct LINE_IE_TAGGED
{
    uint8_t present = 0;
    uint8_t item_code = 0;
    std::string data;
};
