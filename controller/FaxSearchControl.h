#pragma once

#include "FaxSearchQuery.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class AddressBookControl;
class CObjFaxInfoDB;

// The search of every box as the main window asks it: the faxes of the
// fax-box store that the query finds, a contact's name in the address book
// standing for the contact's numbers. GUI thread.
class FaxSearchControl : public QObject
{
    Q_OBJECT

public:
    // The store as it is now: null before a login.
    using StoreSource = std::function<CObjFaxInfoDB*()>;

    FaxSearchControl(StoreSource store, const AddressBookControl& book, QObject* parent = nullptr);

    // Newest first; none before a login.
    std::vector<FaxSearchHit> Run(const FaxSearchQuery& query) const;
    // The numbers a found fax shows, joined: the sender of a received fax,
    // the recipients of the others.
    static QString NumbersText(const FAX_INFO_LOCAL& fax);

private:
    StoreSource m_store;
    const AddressBookControl& m_book;
};
