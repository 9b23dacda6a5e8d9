#pragma once

#include <QString>

#include <string>
#include <vector>

// The boxes of the main window: their ids, names and order, the one list the
// box tree, the searches, the store's box rows and the command line go by.
class FaxBoxCatalogue
{
public:
    // A box's id; the window names the same values (CURRENT_SEL_GROUPS).
    enum Box
    {
        None = 0,
        Inbox = 1,     // 收件箱
        Drafts = 2,    // 草稿箱
        Outbox = 3,    // 待发件箱
        Sent = 4,      // 已发送箱: the boxes below it, no rows of its own
        Sending = 5,   // 正在发送
        Succeeded = 6, // 发送成功
        Failed = 7,    // 发送失败: ended faxes to one number that was not sent
        Recycle = 8,   // 回收箱
        Mass = 9,      // 群发: ended group sends, those with failed numbers too
        Marketing = 10 // 营销
    };

    struct Entry
    {
        Box box;
        Box parent;            // None for a box at the top
        const char* shortName; // the command line's name: "inbox", ...
        const char* name;      // "收件箱", ... (UTF-8)
        const char* alias;     // another name the command line takes, or null
        const char* icon;      // the tree's picture (Resources/png_main), or null
        bool inParentCount;    // counted in its parent's count (and listed with it)
    };

    // Every box in the tree's order, each after its parent.
    static const std::vector<Entry>& Boxes();
    // The entry of a box; null for None or a value of no box.
    static const Entry* Find(Box box);
    // The box of a short or Chinese name (UTF-8) or an alias; null when no
    // box has the name.
    static const Entry* FindByName(const std::string& name);
    // Whether boxes lie below it: such a box shows their rows, none of its own.
    static bool IsGroup(Box box);
    // "收件箱", ...; empty for no box.
    static QString Name(Box box);
    // The boxes a box's count counts: the box itself, or the boxes below it
    // that count in it.
    static std::vector<Box> CountedBoxes(Box box);
};
