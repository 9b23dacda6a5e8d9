#pragma once

#include <cstdint>
#include <string>

class CObjFaxInfoDB;

// Numbers for faxes the local modem receives. Such a fax lives only here
// until it is uploaded, so it gets a number from a range of the received
// pool that the server never gives: 99950000 to 99999999. The last number
// handed out is kept in the user's "user.xml" (attribute RecvCreateSeq of
// Root.UserData), so numbering goes on across runs; the next number is the
// one after it, and a number a stored fax still holds is skipped in steps of
// 5, wrapping to the start of the range.
//
// Runs on the modem thread. The counter's read, the look at the received
// faxes and the counter's write are one step under the lock of the settings
// files (CXmlSettingsFile::Mutex), so two faxes never get one number.
class CObjRecvSeq
{
public:
    static constexpr uint32_t kFirst = 99950000;
    static constexpr uint32_t kLast = 99999999;
    static constexpr uint32_t kStep = 5;

    enum Result
    {
        RECV_SEQ_OK,         // *seq holds the new number, and it is kept as the last one
        RECV_SEQ_NO_STORE,   // no fax-box store is open yet (no login)
        RECV_SEQ_NO_USER,    // no user folder yet (no login)
        RECV_SEQ_RANGE_FULL, // every number the search can reach is held by a stored fax
        RECV_SEQ_NOT_SAVED,  // "user.xml" could not be written: the number would come again
    };

    // A new number into *seq (0 unless the result is RECV_SEQ_OK). userDir is
    // the user folder ending with '/'; db the user's store, or null.
    static Result NewRecvSeq(CObjFaxInfoDB* db, const std::string& userDir, uint32_t* seq);

    // The first number to try after the stored text of the last one.
    static uint32_t FirstCandidate(const std::string& stored);
};
