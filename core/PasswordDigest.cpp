/*
 * Digests a password in two MD5 passes: salts around it, then a salt after the first upper-case
 * digest; a null password counts as empty.
 */
#include "PasswordDigest.h"

#include "CMD5.h"

namespace
{
const char kSaltBefore[] = "KWQ";
const char kSaltAfter[] = "|RAFS";
const char kSaltSecondPass[] = "DuskHaven";
} // namespace

std::string HashPassword(const char* password)
{
    const std::string first =
        kSaltBefore + std::string(password == nullptr ? "" : password) + kSaltAfter;
    return GetMD5Upper(GetMD5Upper(first) + kSaltSecondPass);
}
