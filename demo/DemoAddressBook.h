#pragma once

// The demo account's address book: customers, suppliers and carriers in
// groups of the personal book, and a few colleagues in the public one,
// written through the store as the address book window writes contacts.

class CObjAddressBookDB;

class DemoAddressBook
{
public:
    // Adds the groups and contacts the book lacks; the contacts added.
    static int Fill(CObjAddressBookDB& book);
};
