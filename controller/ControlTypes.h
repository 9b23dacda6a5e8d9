#pragma once

#include <cstdint>

// The boxes of the main window's box tree. The controller finds the current
// box by its caption, so every caption keeps its box word.
enum CURRENT_SEL_GROUPS
{
    GROUP_NONE = 0,
    GROUP_INBOX = 1,      // 收件箱
    GROUP_DRAFTS = 2,     // 草稿箱
    GROUP_OUTBOX = 3,     // 待发件箱
    GROUP_SENT = 4,       // 已发送箱
    GROUP_SENDING = 5,    // 正在发送
    GROUP_SUCCEEDED = 6,  // 发送成功
    GROUP_FAILED = 7,     // 发送失败
    GROUP_RECYCLE = 8,    // 回收箱
    GROUP_MASS = 9,       // 群发
    GROUP_MARKETING = 10, // 营销
};

// The switchable entries of the main toolbar, by position.
enum TOOLBAR_POS
{
    TOOLBAR_SEND = 0,
    TOOLBAR_FORWARD = 1,
    TOOLBAR_CREATE = 2,
    TOOLBAR_PRINT = 3,
    TOOLBAR_DELETE = 4,
    TOOLBAR_STAMP = 5,
    TOOLBAR_ADDRESS = 6,
};

// A fax whose send state is to be asked from the server.
struct StuFaxItem
{
    uint32_t nFaxId = 0;
    int nPoolType = 0;
};

// The current fax-list row and the box it is shown in.
struct StuFaxRef
{
    uint32_t listId = 0;
    CURRENT_SEL_GROUPS group = GROUP_NONE;
};
