#include "CsvRowDecoder.h"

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

QString Read(const QByteArray& bytes, CsvRowDecoder::Encoding encoding)
{
    return encoding == CsvRowDecoder::Encoding::Utf8 ? QString::fromUtf8(bytes)
                                                     : TextCodecs::FromGb18030(bytes);
}

// One cell as GBK. GB text without four-byte characters already is GBK and
// passes unchanged, byte for byte.
bool ToGbk(const std::string& cell, CsvRowDecoder::Encoding encoding, std::string* gbk)
{
    const QByteArray bytes = Bytes(cell);
    if (encoding == CsvRowDecoder::Encoding::Gb18030 && !TextCodecs::HasGb18030FourByte(bytes))
    {
        *gbk = cell;
        return true;
    }
    return TextCodecs::ToGbkExactly(Read(bytes, encoding), gbk);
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
        if (column >= 0 && size_t(column) < row.size() &&
            !ToGbk(row[size_t(column)], encoding, &(*gbk)[i]))
            return Result::BeyondGbk;
    }
    return Result::Ok;
}
