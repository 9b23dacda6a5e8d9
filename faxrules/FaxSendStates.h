#pragma once

#include <QString>

#include <cstdint>

// A recipient's send state (FAX_INFO_NUMBER.state_code), as the server
// reports it and the stores keep it: the values are on the wire and on disk.
enum FAX_NUMBER_STATE : uint8_t
{
    FAX_NUMBER_WAITING = 0, // 等待发送
    FAX_NUMBER_SENDING = 1, // 正在发送
    FAX_NUMBER_SENT = 2,    // 发送成功
    FAX_NUMBER_FAILED = 3,  // 发送失败
};

// The task state of a sent or marketing fax (fi_state_ind), as the server
// reports it and the stores keep it: the values are on the wire and on disk.
enum FAX_TASK_STATE : uint8_t
{
    FAX_TASK_RUNNING = 0,            // 正常
    FAX_TASK_ENDED = 1,              // 发送完毕
    FAX_TASK_LOW_BALANCE = 2,        // 余额不足
    FAX_TASK_STOPPED_BY_SERVICE = 3, // 客服停止
    FAX_TASK_PAUSED_BY_SERVICE = 4,  // 客服暂停
    FAX_TASK_STOPPED_BY_USER = 5,    // 用户停止
    FAX_TASK_PAUSED_BY_USER = 6,     // 用户暂停
    FAX_TASK_PAUSED_BY_SYSTEM = 7,   // 系统暂停
    FAX_TASK_ENDING = 8,             // 正在结束
};

// How the send of a sent or marketing fax ended (success_mark), set once it
// has ended (is_send_end): the values are on disk, and the sent boxes are
// told apart by them. 0 until the first end.
enum FAX_SUCCESS_MARK : uint8_t
{
    FAX_SUCCESS_ALL = 1,  // every number sent: 发送成功
    FAX_SUCCESS_NONE = 2, // no number sent
    FAX_SUCCESS_SOME = 3, // some numbers sent, not all
};

// Why a recipient's send failed (FAX_INFO_NUMBER.error_code), as the
// server reports it; the local modem reports the same codes, and one of its
// own that the server never gives.
enum FAX_FAIL_REASON : uint8_t
{
    FAX_FAIL_UNKNOWN = 0,        // 未知原因
    FAX_FAIL_LOW_BALANCE = 1,    // 余额不足
    FAX_FAIL_CONVERSION = 2,     // 文件转换失败
    FAX_FAIL_CALLED_BUSY = 3,    // 被叫用户忙
    FAX_FAIL_LINE_BUSY = 4,      // 线路忙
    FAX_FAIL_NO_ANSWER = 5,      // 被叫无应答
    FAX_FAIL_NO_FAX_SIGNAL = 6,  // 被叫摘机没给信号
    FAX_FAIL_T38 = 7,            // T38协商失败
    FAX_FAIL_TRANSMISSION = 8,   // 传输错误
    FAX_FAIL_ACCOUNT_FROZEN = 9, // 账户冻结
    FAX_FAIL_NO_ROUTE = 10,      // 选不到路由
    FAX_FAIL_MODEM_GONE = 100,   // Modem设备已断开 (the local modem's own)
};

// The texts of the send states and reasons: the one list the windows, the
// command line and the send reports show. Each code out of its list gets
// the list's fallback text.
class FaxSendStates
{
public:
    // A recipient's state: the word scripts read ("waiting", "sending",
    // "sent", "failed"; "unknown") and the text people read.
    static const char* NumberStateToken(int code);
    static QString NumberStateText(int code);
    // Whether a recipient's send has ended, sent or failed.
    static bool IsEnded(int code) { return code == FAX_NUMBER_SENT || code == FAX_NUMBER_FAILED; }
    // Whether an ended send left numbers not sent (none or only some
    // sent): a fax to one number is then in 发送失败.
    static bool LeftNumbersUnsent(int successMark)
    {
        return successMark == FAX_SUCCESS_NONE || successMark == FAX_SUCCESS_SOME;
    }
    static QString FailReasonText(int code);
    static QString TaskStateText(int code);
    // The server-side conversion's state; -1 (the store's default) is none.
    static QString ConversionStateText(int code);

    // "total/sent/succeeded" of a fax's recipients.
    static QString RecipientSummary(int total, int sent, int succeeded);
    // The same, counted over recipients that have a state_code.
    template <class Numbers> static QString RecipientSummary(const Numbers& numbers)
    {
        int waiting = 0;
        int succeeded = 0;
        for (const auto& number : numbers)
        {
            waiting += number.state_code == FAX_NUMBER_WAITING ? 1 : 0;
            succeeded += number.state_code == FAX_NUMBER_SENT ? 1 : 0;
        }
        const int total = int(numbers.size());
        return RecipientSummary(total, total - waiting, succeeded);
    }
};
