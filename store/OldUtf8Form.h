#pragma once

#include <string>

// The older client wrote every non-ASCII character of its texts as three
// bytes, the characters below U+0800 too (the middle dot U+00B7 as E0 82 B7
// instead of C2 B7). Reading accepts that form, but SQL compares bytes: a
// group name or a search typed today misses the same text stored so.
//
// The standard form of such text: each three-byte sequence E0 80..9F xx
// becomes the character's own one- or two-byte form; every other byte stays
// as it is (an encoded zero too, which has no form to become). True when
// something changed; out then holds the standard text.
bool StandardUtf8(const std::string& text, std::string* out);
