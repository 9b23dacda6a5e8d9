#pragma once

#include "FaxBoxes.h"

#include <cstdint>
#include <string>
#include <vector>

class CObjFaxInfoDB;
struct FAX_INFO_LOCAL;

// The rows of one box of the main window, read from the fax-box store for
// callers that show them without the window (the command line): the same
// boxes, the same rows (FaxBoxes), newest first.
class FaxBoxListing
{
public:
    // The window's boxes whose rows a name lists: one box, or for 已发送箱
    // the four below it that its count counts.
    using Boxes = std::vector<FaxBoxCatalogue::Box>;

    // The boxes of a short English name or a Chinese one (UTF-8; "已发送"
    // names 已发送箱 too); false when no box has the name.
    static bool FindBox(const std::string& name, Boxes* boxes);
    // "inbox", "drafts", ...
    static std::vector<std::string> ShortNames();
    // The short name of one box: "inbox", ...
    static std::string ShortName(FaxBoxCatalogue::Box box);

    struct Number
    {
        std::string number;
        std::string state; // "waiting", "sending", "sent", "failed"
        int errorCode = 0; // the server's reason of a failure
    };

    struct Row
    {
        uint32_t listId = 0; // the fax's id in the lists (pool * 100000000 + local id)
        std::string subject; // GBK
        std::string caller;  // of a received fax
        std::vector<Number> numbers;
        uint32_t time = 0; // seconds since 1970
        int pages = 0;
        std::string state; // "received", "draft", "waiting", "sending", "sent", "failed"
    };

    static std::vector<Row> List(CObjFaxInfoDB& store, const Boxes& boxes);

    // The fax's image in the user folder (present or not); empty for an id
    // of no stored fax.
    static std::string ImagePath(CObjFaxInfoDB& store, uint32_t listId);
    // The stored fax of a list id (out->pool_type says its pool); false
    // for an id of no stored fax.
    static bool Find(CObjFaxInfoDB& store, uint32_t listId, FAX_INFO_LOCAL* out);
};
