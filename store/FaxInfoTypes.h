#pragma once

#include "FaxSendStates.h"

#include <cstdint>
#include <string>
#include <vector>

// The records of the fax-box store. Texts are GBK byte strings, as everywhere
// in the core; only the database holds UTF-8 (and only in some columns). A
// new record has empty texts, empty lists and every number 0.

// The pool a fax lives in. A fax in a box list is named by its list id: the
// local id plus the pool type times 100000000.
enum CLIB_IND_TRANS_TYPE
{
    POOL_RECV = 0,   // received (tb_RecvPool, "ModemFile/")
    POOL_SEND = 1,   // sent (tb_SendPool and its recipients in tb_Number, "SendFile/")
    POOL_MARKET = 2, // marketing group sends (tb_MarketPool, "MarketFile/")
    POOL_COV = 3,    // server conversion: read from tb_CreatePool, never written
    POOL_CREATE = 4, // composed locally (tb_CreatePool, "CreateFile/")
};

// The local box of a created fax, kept in its Flags.
enum CLIB_LOCAL_BOX_TYPE
{
    LOCAL_BOX_DRAFT = 1,     // 草稿箱
    LOCAL_BOX_WAIT_SEND = 2, // 待发件箱
};

// Bits of the Flags of every pool row.
enum FAX_POOL_FLAGS
{
    FAX_FLAG_RECYCLE = 4,   // in the recycle box
    FAX_FLAG_ON_SERVER = 8, // a received fax the server holds (a modem fax lacks it until uploaded)
};

// One recipient of a fax with its send state.
struct FAX_INFO_NUMBER
{
    uint8_t state_code = 0; // FAX_NUMBER_STATE
    uint8_t error_code = 0; // reason of a failure
    int32_t retrytime = 0;
    std::string num; // the called number
};

// A received fax (tb_RecvPool).
struct FAX_INFO_RECV
{
    uint32_t fax_seq_id = 0;
    uint32_t part_tag = 0;
    uint32_t time_up = 0;
    uint32_t time_begin = 0;
    uint32_t time_end = 0;
    uint32_t fax_size = 0;
    uint16_t fax_pages = 0;
    uint16_t Flags = 0;
    uint8_t secret_ind = 0;
    uint8_t state_code = 0;
    std::string user_name;
    std::string caller;
    std::string called;
    std::string fax_remarks;
};

// A sent fax (tb_SendPool) with its recipients (tb_Number).
struct FAX_INFO_SEND
{
    uint32_t fax_seq_id = 0;
    uint32_t part_tag = 0;
    std::string user_name;
    std::string fax_subject;
    uint8_t secret_ind = 0;
    uint16_t fax_pages = 0;
    uint32_t fax_size = 0;
    uint32_t time_up = 0;
    uint32_t time_fix = 0;
    uint32_t time_begin = 0;
    uint32_t time_end = 0;
    uint8_t fi_state_ind = 0; // FAX_TASK_STATE
    uint8_t rep = 0;
    uint8_t success_mark = 0;
    bool is_send_end = false;
    uint16_t Flags = 0;
    std::string caller;
    std::vector<FAX_INFO_NUMBER> numbers;
    int8_t cov_status = 0;
};

// A marketing group send (tb_MarketPool).
struct FAX_INFO_MARKET
{
    uint32_t fax_seq_id = 0;
    uint32_t part_tag = 0;
    uint8_t secret_ind = 0;
    uint16_t fax_pages = 0;
    uint32_t fax_size = 0;
    uint32_t time_up = 0;
    uint32_t time_fix = 0;
    uint32_t time_begin = 0;
    uint32_t time_end = 0;
    uint8_t fi_state_ind = 0; // FAX_TASK_STATE
    uint32_t total_num = 0;
    uint32_t send_num = 0;
    uint32_t success_num = 0;
    uint32_t bill_num = 0;
    uint32_t fax_charge = 0;
    uint8_t success_mark = 0;
    bool is_send_end = false;
    uint16_t Flags = 0;
    std::string user_name;
    std::string fax_subject;
    std::string caller;
    std::string country_info;
    std::string province_info;
    std::string city_info;
    std::string vocation_info;
    int32_t if_money_total = 0;
    int32_t if_success_total = 0;
    int8_t cov_status = 0;
};

// A fax composed locally: a draft, one waiting to be sent, or one under
// server-side conversion (tb_CreatePool).
struct FAX_INFO_CREATE
{
    uint32_t fax_seq_id = 0;
    uint32_t time_up = 0;
    uint32_t time_fix = 0;
    uint32_t fax_size = 0;
    uint16_t fax_pages = 0;
    uint8_t secret_ind = 0;
    uint16_t Flags = 0; // CLIB_LOCAL_BOX_TYPE plus FAX_POOL_FLAGS bits
    std::string fax_subject;
    std::string AccessoryMd5;
    uint32_t total_num = 0;
    std::string country_info;
    std::string province_info;
    std::string city_info;
    std::string vocation_info;
    std::vector<std::string> attachments; // AccessorySum in the database
    std::vector<std::string> called_nums; // CalledSum in the database
    int32_t if_money_total = 0;
    int32_t if_success_total = 0;
    int32_t server_cov_seq = 0;
    int8_t server_cov_state = 0; // -1 (the database default) = no conversion
    // The cover page put in front of the image when the fax is uploaded:
    // the template's name (empty: no cover), the note typed for it and the
    // recipient line of this row.
    std::string cover_name;
    std::string cover_note;
    std::string cover_to;
};

// A fax of any pool, as the controller, the windows and the tasks pass it.
struct FAX_INFO_LOCAL
{
    uint32_t fax_seq_id = 0;
    uint32_t part_tag = 0;
    uint32_t fax_size = 0;
    uint32_t time_up = 0;
    uint32_t time_fix = 0;
    uint32_t time_begin = 0;
    uint32_t time_end = 0;
    uint16_t fax_pages = 0;
    uint16_t Flags = 0;
    uint8_t fi_state_ind = 0; // FAX_TASK_STATE
    uint8_t secret_ind = 0;
    uint8_t rep = 0;
    uint8_t success_mark = 0;
    bool is_send_end = false;
    uint32_t total_num = 0;
    uint32_t send_num = 0;
    uint32_t success_num = 0;
    uint32_t bill_num = 0;
    uint32_t fax_charge = 0;
    std::string caller;
    std::string called;
    std::string user_name;
    std::string fax_subject; // the remark of a received fax
    std::string country_info;
    std::string province_info;
    std::string city_info;
    std::string vocation_info;
    std::string AccessoryMd5;
    std::vector<std::string> attachments;
    std::vector<std::string> called_nums;
    int32_t pool_type = POOL_RECV; // CLIB_IND_TRANS_TYPE
    std::vector<FAX_INFO_NUMBER> numbers;
    int32_t if_money_total = 0;
    int32_t if_success_total = 0;
    int32_t server_cov_seq = 0;
    int8_t cov_state = 0;
    std::string cover_name; // a created fax's cover (FAX_INFO_CREATE)
    std::string cover_note;
    std::string cover_to;
};
