/*
 * Maps state and reason codes to display texts through small StateRow tables. RowOf searches each
 * table and falls back to that table's own row for codes it does not list. Only the number states
 * carry a script token; the other tables leave it null. RecipientSummary joins three counts with
 * slashes.
 */
#include "FaxSendStates.h"

namespace
{
// A code's row: the word for scripts (where there is one) and the text.
struct StateRow
{
    int code;
    const char* token;
    const char* text;
};

const StateRow kNumberStates[] = {
    {FAX_NUMBER_WAITING, "waiting", "等待发送"},
    {FAX_NUMBER_SENDING, "sending", "正在发送"},
    {FAX_NUMBER_SENT, "sent", "发送成功"},
    {FAX_NUMBER_FAILED, "failed", "发送失败"},
};
// Returned for any number state outside 0 to 3, so NumberStateToken never returns null.
const StateRow kUnknownNumberState = {-1, "unknown", "等待查询"};

const StateRow kFailReasons[] = {
    {FAX_FAIL_UNKNOWN, nullptr, "未知原因"},
    {FAX_FAIL_LOW_BALANCE, nullptr, "余额不足"},
    {FAX_FAIL_CONVERSION, nullptr, "文件转换失败"},
    {FAX_FAIL_CALLED_BUSY, nullptr, "被叫用户忙"},
    {FAX_FAIL_LINE_BUSY, nullptr, "线路忙"},
    {FAX_FAIL_NO_ANSWER, nullptr, "被叫无应答"},
    {FAX_FAIL_NO_FAX_SIGNAL, nullptr, "被叫摘机没给信号"},
    {FAX_FAIL_T38, nullptr, "T38协商失败"},
    {FAX_FAIL_TRANSMISSION, nullptr, "传输错误"},
    {FAX_FAIL_ACCOUNT_FROZEN, nullptr, "账户冻结"},
    {FAX_FAIL_NO_ROUTE, nullptr, "选不到路由"},
    {FAX_FAIL_MODEM_GONE, nullptr, "Modem设备已断开"},
};
// Any code not listed, such as 11 or 50, reads 其它原因, while 0 has its own text, 未知原因.
const StateRow kOtherReason = {-1, nullptr, "其它原因"};

const StateRow kTaskStates[] = {
    {FAX_TASK_RUNNING, nullptr, "正常"},
    {FAX_TASK_ENDED, nullptr, "发送完毕"},
    {FAX_TASK_LOW_BALANCE, nullptr, "余额不足"},
    {FAX_TASK_STOPPED_BY_SERVICE, nullptr, "客服停止"},
    {FAX_TASK_PAUSED_BY_SERVICE, nullptr, "客服暂停"},
    {FAX_TASK_STOPPED_BY_USER, nullptr, "用户停止"},
    {FAX_TASK_PAUSED_BY_USER, nullptr, "用户暂停"},
    {FAX_TASK_PAUSED_BY_SYSTEM, nullptr, "系统暂停"},
    {FAX_TASK_ENDING, nullptr, "正在结束"},
};
const StateRow kUnknownTaskState = {-1, nullptr, "--"};

// -1 is listed, so the store's default shows "--" rather than the fallback 异常状态; codes above 6 get
// the fallback.
const StateRow kConversionStates[] = {
    {-1, nullptr, "--"},      {0, nullptr, "未转换"},   {1, nullptr, "正在转换"},
    {2, nullptr, "转换完毕"}, {3, nullptr, "不需转换"}, {4, nullptr, "转换错误"},
    {5, nullptr, "用户停止"}, {6, nullptr, "系统停止"},
};
const StateRow kUnknownConversionState = {-1, nullptr, "异常状态"};

// A linear search that returns a reference; the first row with a matching code wins. The fallback
// is also returned by reference, so it must outlive the call, and every caller passes a
// namespace-level constant.
template <size_t N>
const StateRow& RowOf(const StateRow (&rows)[N], int code, const StateRow& fallback)
{
    for (const StateRow& row : rows)
        if (row.code == code)
            return row;
    return fallback;
}
} // namespace

const char* FaxSendStates::NumberStateToken(int code)
{
    return RowOf(kNumberStates, code, kUnknownNumberState).token;
}

QString FaxSendStates::NumberStateText(int code)
{
    return QString::fromUtf8(RowOf(kNumberStates, code, kUnknownNumberState).text);
}

QString FaxSendStates::FailReasonText(int code)
{
    return QString::fromUtf8(RowOf(kFailReasons, code, kOtherReason).text);
}

QString FaxSendStates::TaskStateText(int code)
{
    return QString::fromUtf8(RowOf(kTaskStates, code, kUnknownTaskState).text);
}

QString FaxSendStates::ConversionStateText(int code)
{
    return QString::fromUtf8(RowOf(kConversionStates, code, kUnknownConversionState).text);
}

QString FaxSendStates::RecipientSummary(int total, int sent, int succeeded)
{
    // Example: RecipientSummary(5, 3, 2) gives "5/3/2".
    return QStringLiteral("%1/%2/%3").arg(total).arg(sent).arg(succeeded);
}
