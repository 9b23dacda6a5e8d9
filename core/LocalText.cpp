#include "LocalText.h"

#include "GbkCodec.h"

#include <mutex>
#include <string>
#include <unordered_map>

const char* LocalText(const char* utf8Literal)
{
    // Keyed by the literal's address: a literal lives as long as the program,
    // and node-based map entries never move.
    static std::mutex mutex;
    static std::unordered_map<const char*, std::string> converted;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = converted.find(utf8Literal);
    if (it == converted.end())
        it = converted.emplace(utf8Literal, GbkCodec::FromUnicode(QString::fromUtf8(utf8Literal)))
                 .first;
    return it->second.c_str();
}
