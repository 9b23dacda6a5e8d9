#pragma once

#include <string>

// The names of the client's own files and folders, the server parameters it
// looks up, and its version. Each name is written once here and shared by the
// whole client (inline variables: one object per name for the whole program).
//
// Paths are built by plain concatenation: a base folder ending in '/' (the
// program folder, or the user folder), folder constants that each end in one
// '/', and a file name. Nothing is inserted or removed between them.

// Files, relative to the program folder unless noted.
inline const std::string FILE_CONFIG = "Config.xml";
inline const std::string FILE_USER_CONFIG = "user.xml";             // in the user folder
inline const std::string FILE_MODEM_INDEX = "Modem.index";          // kept, no file of the client
inline const std::string FILE_ADDRESS_BOOK_XML = "AddressBook.xml"; // user folder + DIR_DATA
inline const std::string FILE_ADDRESS_BOOK_DB = "AddressBook.db";   // user folder + DIR_DATA
// The path names an address book (FILE_ADDRESS_BOOK_DB), not the fax store.
inline bool IsAddressBookPath(const std::string& path)
{
    return path.size() >= FILE_ADDRESS_BOOK_DB.size() &&
           path.compare(path.size() - FILE_ADDRESS_BOOK_DB.size(), FILE_ADDRESS_BOOK_DB.size(),
                        FILE_ADDRESS_BOOK_DB) == 0;
}
inline const std::string FILE_UPGRADE_PROGRAM = "Renovar";
inline const std::string FILE_IMAGE_EDITOR = "Pictavo";
inline const std::string FILE_USER_FAX_INDEX = "UserFax.index"; // in the user folder
inline const std::string FILE_UPDATE_CONFIG = "UpdateConfig.cfg";
inline const std::string FILE_UPDATE_HELPER = "Swapwell";
inline const std::string FILE_MARKETING_TREE = "MarketingTree.xml";
// These two already hold the data folder: append them to the program folder
// directly, never after DIR_DATA.
inline const std::string FILE_RUN_LOG = "Data/Run.txt";
inline const std::string FILE_FEEDBACK = "Data/FeedBack.xml";
inline const std::string FILE_FAX_INFO_DB = "FaxInfo.db"; // user folder + DIR_DATA
inline const std::string FILE_FIRST_RUN = "FirstRun.xml";
// The fax server's address ("host:port"), in the program folder. A plain
// array: static texts of other files are made from it before main().
inline constexpr char FILE_SERVER_ADDRESS[] = "ip.txt";

// Folders. The folder that holds the user folders is "users/", which is not
// DIR_USER.
inline const std::string DIR_FILES = "files/";
inline const std::string DIR_USER = "User/"; // kept, no folder of the client
inline const std::string DIR_CONFIG = "Config/";
inline const std::string DIR_UPDATE = "Update/";
inline const std::string DIR_ABOUT = "About/"; // kept, no folder of the client
inline const std::string DIR_TEMP = "Temp/";   // kept, no folder of the client
inline const std::string DIR_MODEM_FILE = "ModemFile/";
inline const std::string DIR_SEND_FILE = "SendFile/";
inline const std::string DIR_MARKET_FILE = "MarketFile/";
inline const std::string DIR_CREATE_FILE = "CreateFile/";
// Below the program folder at start, and below the user folder for the two
// databases and the legacy address book.
inline const std::string DIR_DATA = "Data/";
inline const std::string DIR_STAMP = "Stamp/"; // kept, no folder of the client

// Keys of the server parameters; the server supplies the values.
inline const std::string PARAM_COV_ATTA_MAX = "covAttaMax";
// Extensions the server converts, each between bars: "|doc|docx|tif|".
inline const std::string PARAM_COV_ATTA_TYPE = "covAttaType";
inline const std::string PARAM_COV_NEED_OFFICE = "covNeedOffice";

// The version, in three parts that are also used on their own.
inline const std::string VER_PRODUCT = "2013 Beta4";
inline const std::string VER_CLIENT = "4.1.0.0";
inline const std::string VER_MAIN = "9.2";
// Sent with the login request. Defined after its parts, so they are ready first.
inline const std::string CLIENT_VERSION_TEXT = VER_PRODUCT + "/" + VER_CLIENT + "/" + VER_MAIN;
