#pragma once

#include <cstdint>
#include <string>

class CObjMain;
struct FAX_INFO_RECV;

// Faxes the modem received that no fax-box store has taken yet. A fax is
// numbered and filed in the user's inbox folder only while a store is open,
// so one received before the first login, or while the user's "FaxInfo.db"
// cannot be opened, waits here as a file, across restarts too, and goes to
// the first store that opens. Each file is named
// "<time received>-<serial>-<caller in hex>.tif", so it carries its record;
// a fax whose call broke off after some pages ends in ".part.tif" and its
// record is remarked as incomplete.
//
// Used by the modem receiver's thread only.
class CObjModemFaxQueue
{
public:
    // folder: a GBK folder path ending with '/'; hub: whose receive
    // numbering, fax-box store and message pool take the faxes.
    CObjModemFaxQueue(std::string folder, CObjMain& hub);

    // Moves a freshly received fax file into the queue. False, logged, when
    // it cannot be moved (the file then stays where it is).
    bool Keep(const std::string& faxFile, uint32_t timeUp, const std::string& caller,
              bool incomplete = false);

    // Hands the waiting faxes, oldest first, to the user's store: each gets a
    // receive number, its file moves to the inbox folder and a message tells
    // the GUI thread to store its row. Stops at the first that cannot go yet
    // (no open store). The number handed over.
    int HandOver();

    // Whether a fax waits.
    bool HasWaiting() const;

    // The file name that carries the record's time and caller.
    static std::string FileName(uint32_t timeUp, int serial, const std::string& caller,
                                bool incomplete = false);
    // The time, the caller and the incomplete remark read back from such a
    // name; false for other names.
    static bool ParseFileName(const std::string& name, FAX_INFO_RECV* record);

    // The remark (GBK) of a fax whose call broke off.
    static std::string IncompleteRemark();

private:
    bool HandOverOne(const std::string& name);

    std::string m_strFolder;
    CObjMain& m_hub;
};
