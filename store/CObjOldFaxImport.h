#pragma once

#include <string>

class CObjFaxInfoDB;

// Moves the faxes that earlier clients kept waiting to be sent into the
// created-fax pool of "FaxInfo.db", each with a new id and a copy of its
// image in "CreateFile/". The legacy files stay as they are. Every call
// imports them again, so the caller runs it once per user (the first-run
// record of the controller decides that). GUI thread.
class CObjOldFaxImport
{
public:
    // userDir is the user folder (GBK, ending '/'). The number of faxes
    // stored; 0 also when their transaction could not be committed (then
    // none was stored).
    static int ImportOldLocalFaxes(CObjFaxInfoDB& db, const std::string& userDir);
};
