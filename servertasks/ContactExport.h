#pragma once

#include <string>

class CObjAddressBookDB;

// The XML of the first personal contact waiting for upload whose PeopleID is
// above afterPeopleID (lowest id first): one element Contact with its group
// path GpPath and its thirteen texts as attributes, the form the address
// book reads back (GBK text; a character GBK lacks becomes "?" and is
// named in the log). Returns the contact's PeopleID, or 0 when no
// such contact waits, or its group has no path.
int ExportContactsXml(CObjAddressBookDB& book, std::string& out, int afterPeopleID = 0);
