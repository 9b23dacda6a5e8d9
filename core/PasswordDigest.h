#pragma once

#include <string>

// The password digest that the client sends to the server and saves for an
// account, instead of the password: two salted MD5 passes, 32 upper-case
// hexadecimal characters. The server computes the same digest, so the salts
// are part of what it expects and cannot change.
//
// Callers take a password of exactly 32 characters as a digest already and
// do not digest it again (that is how a saved account logs in again).
std::string HashPassword(const char* password);

// Length of a digest: a password text of this length is taken as one.
constexpr size_t kPasswordDigestLength = 32;
