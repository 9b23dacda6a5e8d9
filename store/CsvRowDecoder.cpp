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

std::string CsvRowDecoder::SourceEncoding(const std::vector<const Row*>& rows)
{
    std::string table;
    for (const Row* row : rows)
        table += Joined(*row) + "\n";
    const TextEncodingPolicy::Decoded decoded = TextEncodingPolicy::Decode(Bytes(table));
    // A table broken somewhere still tells Big5 from GB18030 by its
    // characters; rows broken themselves are found row by row.
    return decoded.encoding.startsWith("UTF") ? std::string() : decoded.encoding.toStdString();
}

CsvRowDecoder::Result CsvRowDecoder::Decode(const Row& row, const std::vector<int>& columns,
                                            std::vector<std::string>* gbk,
                                            const std::string& sourceEncoding)
{
    TextEncodingPolicy::Hint hint;
    hint.sourceEncoding = QByteArray::fromStdString(sourceEncoding);
    const std::string whole = Joined(row);
    TextEncodingPolicy::Decoded decoded = TextEncodingPolicy::Decode(Bytes(whole), hint);
    const std::string wanted = decoded.whole ? std::string() : Joined(row, columns);
    if (!decoded.whole)
        decoded = TextEncodingPolicy::Decode(Bytes(wanted), hint);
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
