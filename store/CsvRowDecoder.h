#pragma once

#include <string>
#include <vector>

// Turns the cells of a contact file's rows into the client's GBK text (with
// GB18030's four-byte forms for characters GBK lacks, as GbkCodec keeps them),
// deciding the encoding row by row (TextEncodingPolicy): files put together
// from several programs mix GBK (GB18030) rows with UTF-8 ones.
class CsvRowDecoder
{
public:
    using Row = std::vector<std::string>;

    enum class Result
    {
        Ok,
        NotText, // the cells are no whole text in any encoding
    };

    // The encoding the whole table reads in, for its rows to take where a
    // row alone is too little to tell (a Big5 name is often valid GB18030
    // too); empty where it is Unicode or no legacy code page at all.
    static std::string SourceEncoding(const std::vector<const Row*>& rows);

    // The cells at the 0-based columns, as GBK (empty for columns the row
    // lacks or a negative column). The whole row decides the encoding when
    // it is whole text; otherwise the wanted cells alone, so that a broken
    // byte in a cell nobody reads costs nothing. A row that is no UTF-8
    // and reads whole in the table's encoding takes that.
    static Result Decode(const Row& row, const std::vector<int>& columns,
                         std::vector<std::string>* gbk,
                         const std::string& sourceEncoding = std::string());
};
