#pragma once

#include <string>

// Text of the client (GBK byte strings) to and from the UTF-8 that the
// databases hold. Written UTF-8 is standard. Read UTF-8 may be standard or
// the older form the databases already hold, where every non-ASCII character
// is three bytes (the middle dot U+00B7 as E0 82 B7); both load the same.
//
// A character GBK lacks has its four-byte GB18030 form in the client's text
// (as GbkCodec gives it), so 𠮷 reaches the UTF-8 of the databases whole.
// A character that has no form on the other side becomes '?'. A character
// cut off by the end of the input becomes '?' as well; nothing past the
// given length is ever read. Any thread.

// len 0 means up to the terminating zero of text.
std::string AnsiToUtf8(const char* text, int len);
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const char* text, int len);
std::string Utf8ToAnsi(const std::string& text);

// Buffer forms: convert into dest (room for destSize bytes with the
// terminating zero, which is always written when destSize > 0), cutting at a
// whole character; the result is the number of bytes before that zero.
int AnsiToUtf8(char* dest, int destSize, const char* text, int len);
int Utf8ToAnsi(char* dest, int destSize, const char* text, int len);
