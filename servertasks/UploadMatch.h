#pragma once

#include "FaxInfoTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct LINE_MSG_Fax_Info_Ack;

// Whether a fax of the server's boxes is the upload of a local fax. A
// created fax: a sent or marketing fax with the same numbers (or marketing
// target), the same pages and subject as went up. A modem fax: a received
// fax from the same caller with the same pages and image size. Either taken
// by the server no earlier than the upload began. An upload cut between the
// server keeping it and its answer is looked for by this before it goes
// again.
class UploadMatch
{
public:
    // What is compared, with the server's texts as the client stores them.
    // What a pool's faxes are not told apart by stays empty (or -1).
    struct Facts
    {
        int pool = POOL_SEND;
        std::vector<std::string> numbers; // sorted
        std::vector<std::string> target;  // country, province, city, trade
        int pages = -1;                   // -1: not known (the server converts)
        std::string subject;
        std::string caller; // who sent a received fax
        int64_t size = -1;  // a received fax's image in bytes
        uint32_t time = 0;  // the server's time_up; the upload's start when sought
    };

    // The upload of the created fax that began at began, as it went up:
    // a cover adds its page, unless the server converts.
    static Facts Sought(const FAX_INFO_CREATE& created, bool serverConverts, uint32_t began);
    // The upload of the modem fax that began at began.
    static Facts Sought(const FAX_INFO_RECV& received, uint32_t began);
    // A fax stored here, of the received, sent or marketing box.
    static Facts Of(const FAX_INFO_LOCAL& stored);
    // A fax as the server describes it.
    static Facts Of(const LINE_MSG_Fax_Info_Ack& info);

    static bool Matches(const Facts& sought, const Facts& found);
};
