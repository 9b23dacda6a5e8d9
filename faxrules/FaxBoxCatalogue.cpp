/*
 * Keeps the main window's boxes in one static table, built on first use, and answers every
 * question by a linear scan over it: by id, by any of three names, by parent for groups, and which
 * boxes a count covers. Entries that Find and FindByName return point into that table, so they
 * stay valid for the program's life.
 */
#include "FaxBoxCatalogue.h"

const std::vector<FaxBoxCatalogue::Entry>& FaxBoxCatalogue::Boxes()
{
    // The table's order is the tree's order, each child after its parent; only Sent has an alias
    // (已发送) and only Sent has no icon.
    static const std::vector<Entry> kBoxes = {
        {Inbox, None, "inbox", "收件箱", nullptr, "main_3.png", false},
        {Drafts, None, "drafts", "草稿箱", nullptr, "main_1.png", false},
        {Outbox, None, "outbox", "待发件箱", nullptr, "main_2.png", false},
        {Sent, None, "sent", "已发送箱", "已发送", nullptr, false},
        {Sending, Sent, "sending", "正在发送", nullptr, "main_8.png", true},
        {Succeeded, Sent, "succeeded", "发送成功", nullptr, "main_6.png", true},
        {Failed, Sent, "failed", "发送失败", nullptr, "main_gpFaild.png", true},
        {Mass, Sent, "mass", "群发", nullptr, "main_group.png", true},
        // Marketing sends are shown under 已发送箱 but never counted in it.
        {Marketing, Sent, "marketing", "营销", nullptr, "main_9.png", false},
        {Recycle, None, "recycle", "回收箱", nullptr, "main_7.png", false},
    };
    return kBoxes;
}

const FaxBoxCatalogue::Entry* FaxBoxCatalogue::Find(Box box)
{
    for (const Entry& entry : Boxes())
        if (entry.box == box)
            return &entry;
    return nullptr;
}

const FaxBoxCatalogue::Entry* FaxBoxCatalogue::FindByName(const std::string& name)
{
    for (const Entry& entry : Boxes())
        if (name == entry.shortName || name == entry.name ||
            (entry.alias != nullptr && name == entry.alias))
            return &entry;
    return nullptr;
}

bool FaxBoxCatalogue::IsGroup(Box box)
{
    for (const Entry& entry : Boxes())
        if (entry.parent == box)
            return true;
    return false;
}

QString FaxBoxCatalogue::Name(Box box)
{
    const Entry* entry = Find(box);
    return entry != nullptr ? QString::fromUtf8(entry->name) : QString();
}

std::vector<FaxBoxCatalogue::Box> FaxBoxCatalogue::CountedBoxes(Box box)
{
    std::vector<Box> counted;
    for (const Entry& entry : Boxes())
        if (entry.parent == box && entry.inParentCount)
            counted.push_back(entry.box);
    // Example: Sent gives Sending, Succeeded, Failed and Mass, but not Marketing, whose
    // inParentCount is false; Inbox has no children and gives {Inbox}.
    return counted.empty() ? std::vector<Box>{box} : counted;
}
