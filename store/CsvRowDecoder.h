#pragma once

#include <string>
#include <vector>

// Turns the cells of a contact file's rows into the client's GBK text (with
// GB18030's four-byte forms for characters GBK lacks, as GbkCodec keeps them),
// deciding the encoding row by row: files put together from several
// programs mix GBK (GB18030) rows with UTF-8 ones.
//
// A row valid in one encoding only is read in that one. Most UTF-8 Chinese
// is valid GB18030 as well, while GBK text is rarely valid UTF-8: a row
// valid in both is read as UTF-8, unless that reading looks garbled (the
// Cyrillic, Greek or stray accented letters a GBK name becomes) and the GB
// reading does not.
class CsvRowDecoder
{
public:
    using Row = std::vector<std::string>;

    enum class Encoding
    {
        Utf8,
        Gb18030,
    };

    enum class Result
    {
        Ok,
        NotText, // the cells are neither UTF-8 nor GB18030
    };

    // The cells at the 0-based columns, as GBK (empty for columns the row
    // lacks or a negative column). The whole row decides the encoding when
    // it is valid in either; otherwise the wanted cells alone, so that a
    // broken byte in a cell nobody reads costs nothing.
    static Result Decode(const Row& row, const std::vector<int>& columns,
                         std::vector<std::string>* gbk);

private:
    static Encoding Choose(const std::string& sample, bool utf8, bool gb);
};
