#pragma once

#include <QString>

#include <string>

// The most pages the service sends in one fax, the cover counted: the
// upload, the compose window and the command line ask the same.
class FaxPageLimit
{
public:
    static constexpr int kMaxPages = 15;

    // Why the service would not take a fax of these pages (GBK), empty
    // when it would.
    static std::string Refusal(int pages);
    // The same for the user, naming the fax's pages and whether a cover is
    // among them: "此传真超过了15页,不能发送:此传真共16页(含封面)."; empty
    // when the service takes it.
    static QString SendRefusal(int pages, bool withCover);
    // The same in Chinese and English, as the command line tells its
    // refusals: "... The fax has 16 pages (cover included); the service
    // sends at most 15."
    static QString SendRefusalBilingual(int pages, bool withCover);
};
