#include "CsvRowDecoder.h"

#include "GbkCodec.h"
#include "TextCodecs.h"

#include <QByteArray>

namespace
{
QByteArray Bytes(const std::string& text)
{
    return QByteArray::fromRawData(text.data(), int(text.size()));
}

std::string Joined(const CsvRowDecoder::Row& row, const std::vector<int>& columns)
{
    std::string joined;
    for (const int column : columns)
        if (column >= 0 && size_t(column) < row.size())
            joined += row[size_t(column)] + ",";
    return joined;
}

std::string Joined(const CsvRowDecoder::Row& row)
{
    std::string joined;
    for (const std::string& cell : row)
        joined += cell + ",";
    return joined;
}

// One cell in the client's byte form. GB18030 text already is that form
// (GBK, with the four-byte forms of the characters GBK lacks) and passes
// unchanged, byte for byte.
std::string ToGbk(const std::string& cell, CsvRowDecoder::Encoding encoding)
{
    if (encoding == CsvRowDecoder::Encoding::Gb18030)
        return cell;
    return GbkCodec::FromUnicode(QString::fromUtf8(cell.data(), int(cell.size())));
}
} // namespace

CsvRowDecoder::Encoding CsvRowDecoder::Choose(const std::string& sample, bool utf8, bool gb)
{
    if (utf8 != gb)
        return utf8 ? Encoding::Utf8 : Encoding::Gb18030;
    return TextCodecs::ReadsBetterAsGb(Bytes(sample)) ? Encoding::Gb18030 : Encoding::Utf8;
}

CsvRowDecoder::Result CsvRowDecoder::Decode(const Row& row, const std::vector<int>& columns,
                                            std::vector<std::string>* gbk)
{
    std::string sample = Joined(row);
    bool utf8 = TextCodecs::IsUtf8(Bytes(sample));
    bool gb = TextCodecs::IsGb18030(Bytes(sample));
    if (!utf8 && !gb)
    {
        sample = Joined(row, columns);
        utf8 = TextCodecs::IsUtf8(Bytes(sample));
        gb = TextCodecs::IsGb18030(Bytes(sample));
        if (!utf8 && !gb)
            return Result::NotText;
    }
    const Encoding encoding = Choose(sample, utf8, gb);
    gbk->assign(columns.size(), std::string());
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int column = columns[i];
        if (column >= 0 && size_t(column) < row.size())
            (*gbk)[i] = ToGbk(row[size_t(column)], encoding);
    }
    return Result::Ok;
}
