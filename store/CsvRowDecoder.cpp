#include "CsvRowDecoder.h"

#include "GbkCodec.h"
#include "TextEncodingPolicy.h"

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
std::string ToGbk(const std::string& cell, const QByteArray& encoding)
{
    if (TextEncodingPolicy::IsGbFamily(encoding))
        return cell;
    return GbkCodec::FromUnicode(TextEncodingPolicy::DecodeAs(Bytes(cell), encoding));
}
} // namespace

CsvRowDecoder::Result CsvRowDecoder::Decode(const Row& row, const std::vector<int>& columns,
                                            std::vector<std::string>* gbk)
{
    const std::string whole = Joined(row);
    TextEncodingPolicy::Decoded decoded = TextEncodingPolicy::Decode(Bytes(whole));
    const std::string wanted = decoded.whole ? std::string() : Joined(row, columns);
    if (!decoded.whole)
        decoded = TextEncodingPolicy::Decode(Bytes(wanted));
    if (!decoded.whole)
        return Result::NotText;
    gbk->assign(columns.size(), std::string());
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int column = columns[i];
        if (column >= 0 && size_t(column) < row.size())
            (*gbk)[i] = ToGbk(row[size_t(column)], decoded.encoding);
    }
    return Result::Ok;
}
