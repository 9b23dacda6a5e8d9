#pragma once

#include "FaxInfoTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct LINE_MSG_Fax_Info_Ack;

// Whether a fax of the server's sent or marketing box is the upload of a
// created fax: the same numbers (or marketing target), the same pages and
// subject as went up, and taken by the server no earlier than the upload
// began. An upload cut between the server keeping it and its answer is
// looked for by this before it goes again.
class UploadMatch
{
public:
    // What is compared, with the server's texts as the client stores them.
    struct Facts
    {
        int pool = POOL_SEND;
        std::vector<std::string> numbers; // sorted
        std::vector<std::string> target;  // country, province, city, trade
        int pages = -1;                   // -1: not known (the server converts)
        std::string subject;
        uint32_t time = 0; // the server's time_up; the upload's start when sought
    };

    // The upload of the created fax that began at began, as it went up:
    // a cover adds its page, unless the server converts.
    static Facts Sought(const FAX_INFO_CREATE& created, bool serverConverts, uint32_t began);
    // A sent or marketing fax stored here.
    static Facts Of(const FAX_INFO_LOCAL& stored);
    // A fax as the server describes it.
    static Facts Of(const LINE_MSG_Fax_Info_Ack& info);

    static bool Matches(const Facts& sought, const Facts& found);
};
