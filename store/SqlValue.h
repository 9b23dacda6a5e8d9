#pragma once

#include <string>
#include <vector>

// One value bound to a '?' of a statement. Values from outside the program
// (numbers, names, the server's texts) always reach SQL this way, never
// pasted into its text.
class SqlValue
{
public:
    enum class Kind
    {
        Int,   // a 32-bit integer, as every number column is written
        Text,  // GBK text of the client, bound as UTF-8 (the UTF-8 columns)
        Bytes, // bytes bound as they stand (the columns kept in GBK: numbers, digests)
    };

    static SqlValue Int(int value) { return SqlValue(Kind::Int, value, std::string()); }
    static SqlValue Text(const std::string& gbk) { return SqlValue(Kind::Text, 0, gbk); }
    static SqlValue Bytes(const std::string& raw) { return SqlValue(Kind::Bytes, 0, raw); }

    Kind GetKind() const { return m_kind; }
    int GetInt() const { return m_nValue; }
    const std::string& GetText() const { return m_strValue; }

private:
    SqlValue(Kind kind, int value, const std::string& text)
        : m_kind(kind), m_nValue(value), m_strValue(text)
    {
    }

    Kind m_kind;
    int m_nValue;
    std::string m_strValue;
};

// The values of a statement's '?' in order.
using SqlParams = std::vector<SqlValue>;
