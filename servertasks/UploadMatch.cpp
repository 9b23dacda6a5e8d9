/*
 * Reduces a fax to the facts that identify an upload and compares them. Sought builds what to look
 * for from a created fax or a received modem fax, plus the time the upload began. Of builds the
 * same facts from a stored fax or from a server info answer. Matches requires equal facts and a
 * time no earlier than the start. Texts pass through CleanServerText on both sides, so they
 * compare as the server keeps them.
 */
#include "UploadMatch.h"

#include "FaxSendState.h"
#include "LineMessages.h"
#include "LocalText.h"
#include "ServerText.h"
#include "TaskRequest.h"

#include <algorithm>

namespace
{
std::vector<std::string> Sorted(std::vector<std::string> numbers)
{
    // Numbers are cleaned, then sorted so recipient order does not matter: {"222", "111"} and
    // {"111", "222"} compare equal.
    for (std::string& number : numbers)
        number = CleanServerText(number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<std::string> Target(const std::string& country, const std::string& province,
                                const std::string& city, const std::string& trade)
{
    return {CleanServerText(country), CleanServerText(province), CleanServerText(city),
            CleanServerText(trade)};
}

std::vector<std::string> NumbersOf(const std::vector<FAX_INFO_NUMBER>& numbers)
{
    std::vector<std::string> texts;
    for (const FAX_INFO_NUMBER& number : numbers)
        texts.push_back(number.num);
    return Sorted(texts);
}
} // namespace

UploadMatch::Facts UploadMatch::Sought(const FAX_INFO_CREATE& created, bool serverConverts,
                                       uint32_t began)
{
    Facts facts;
    // A fax with no called numbers goes to the marketing box, and its target is compared as well.
    facts.pool = created.called_nums.empty() ? POOL_MARKET : POOL_SEND;
    facts.numbers = Sorted(created.called_nums);
    // The upload sends "every trade" as no trade.
    const std::string trade =
        created.vocation_info == LocalText("所有行业") ? std::string() : created.vocation_info;
    if (facts.pool == POOL_MARKET)
        facts.target = Target(WireText(created.country_info), WireText(created.province_info),
                              WireText(created.city_info), WireText(trade));
    // When the server converts, the page count is not known here and stays at the Facts default;
    // Matches compares pages only when sought.pages is not negative. A cover adds one page, so 3
    // pages with a cover give 4.
    if (!serverConverts)
        facts.pages = created.fax_pages + (created.cover_name.empty() ? 0 : 1);
    facts.subject = CleanServerText(WireText(created.fax_subject));
    facts.time = began;
    return facts;
}

UploadMatch::Facts UploadMatch::Sought(const FAX_INFO_RECV& received, uint32_t began)
{
    Facts facts;
    facts.pool = POOL_RECV;
    facts.pages = received.fax_pages;
    // Received faxes carry no numbers, target or subject here, and Of leaves these out for
    // received faxes too, so they compare equal.
    facts.caller = CleanServerText(WireText(received.caller));
    facts.size = received.fax_size;
    facts.time = began;
    return facts;
}

// A received fax is told apart by who sent it and its image: its number is
// the account's own, and its subject a remark kept here.
UploadMatch::Facts UploadMatch::Of(const FAX_INFO_LOCAL& stored)
{
    Facts facts;
    facts.pool = stored.pool_type;
    facts.pages = stored.fax_pages;
    facts.time = stored.time_up;
    if (stored.pool_type == POOL_RECV)
    {
        facts.caller = CleanServerText(stored.caller);
        facts.size = stored.fax_size;
        return facts;
    }
    facts.numbers = NumbersOf(stored.numbers);
    if (stored.pool_type == POOL_MARKET)
        facts.target = Target(stored.country_info, stored.province_info, stored.city_info,
                              stored.vocation_info);
    facts.subject = CleanServerText(stored.fax_subject);
    return facts;
}

UploadMatch::Facts UploadMatch::Of(const LINE_MSG_Fax_Info_Ack& info)
{
    Facts facts;
    facts.pool = info.fax_ind.pool_type;
    facts.pages = info.fax_pages.value;
    facts.time = info.time_up.value;
    if (facts.pool == POOL_RECV)
    {
        facts.caller = CleanServerText(info.caller.data);
        facts.size = info.fax_size.value;
        return facts;
    }
    std::vector<FAX_INFO_NUMBER> numbers;
    // CopyNumberStates only turns the answer's recipients into the stored form, so that NumbersOf
    // can clean and sort them.
    CopyNumberStates(numbers, info.number_state);
    facts.numbers = NumbersOf(numbers);
    if (facts.pool == POOL_MARKET)
        facts.target = Target(info.country_info.data, info.province_info.data, info.city_info.data,
                              info.vocation_info.data);
    facts.subject = CleanServerText(info.fax_subject.data);
    return facts;
}

bool UploadMatch::Matches(const Facts& sought, const Facts& found)
{
    // A fax whose time is before the upload began cannot be the upload. Size, like pages, is
    // compared only when the sought value is not negative.
    return found.pool == sought.pool && found.time >= sought.time &&
           found.numbers == sought.numbers && found.target == sought.target &&
           (sought.pages < 0 || found.pages == sought.pages) && found.subject == sought.subject &&
           found.caller == sought.caller && (sought.size < 0 || found.size == sought.size);
}
