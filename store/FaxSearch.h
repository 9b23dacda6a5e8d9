#pragma once

#include "FaxBoxes.h"
#include "FaxSearchQuery.h"

#include <functional>
#include <string>
#include <vector>

class CObjFaxInfoDB;

// A search of every box of the fax-box store through its full-text index
// (FaxSearchIndex): the faxes whose subject, names, numbers or page texts
// hold all the words, newest first, each with the box it is shown in.
class FaxSearch
{
public:
    using Direction = FaxSearchDirection;
    using Query = FaxSearchQuery;
    using Hit = FaxSearchHit;

    // The numbers (as stored) that a word names, from the address book: a
    // word matching a contact's name finds the faxes of the contact's numbers.
    using NamedNumbers = std::function<std::vector<std::string>(const std::string& utf8Word)>;

    // Runs the query; words that make no term (punctuation only) are left
    // out, so a query of none lists the filtered faxes. An index that turns
    // out damaged is rebuilt and the query run again.
    static std::vector<Hit> Run(CObjFaxInfoDB& store, const Query& query,
                                const NamedNumbers& namedNumbers = {});

    // The FTS5 match expression of the words: every word must match (as a
    // prefix) a text column, or as digits a number, or be the name of one of
    // namedNumbers' numbers. Empty when no word makes a term.
    static std::string MatchExpression(const std::string& utf8Words,
                                       const NamedNumbers& namedNumbers = {});

    // The numbers a fax is shown with (GBK): the sender of a received fax,
    // the recipients of the others.
    static std::vector<std::string> NumbersOf(const FAX_INFO_LOCAL& fax);

    // The words of a query, a number typed with spaces or dashes kept whole
    // ("0755-8812 3456" is one word).
    static std::vector<std::string> Words(const std::string& utf8Words);
};
