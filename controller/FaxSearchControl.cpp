/*
 * Runs a fax search on whatever store the source returns at call time, with query words resolved
 * through the address book into fax numbers. It also joins a fax's numbers into one display
 * string.
 */
#include "FaxSearchControl.h"

#include "AddressBookControl.h"
#include "FaxSearch.h"
#include "GbkCodec.h"

#include <QStringList>

FaxSearchControl::FaxSearchControl(StoreSource store, const AddressBookControl& book,
                                   QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_book(book)
{
}

std::vector<FaxSearchHit> FaxSearchControl::Run(const FaxSearchQuery& query) const
{
    CObjFaxInfoDB* store = m_store();
    if (store == nullptr)
        return {};
    // The lambda holds this, so m_book is used during the search itself. Each word arrives in
    // UTF-8 and is answered with the numbers of contacts of that name.
    return FaxSearch::Run(*store, query,
                          [this](const std::string& utf8Word)
                          { return m_book.FaxNumbersNamed(utf8Word); });
}

QString FaxSearchControl::NumbersText(const FAX_INFO_LOCAL& fax)
{
    QStringList numbers;
    for (const std::string& number : FaxSearch::NumbersOf(fax))
        numbers << GbkCodec::ToUnicode(number);
    return numbers.join(QStringLiteral("; "));
}
