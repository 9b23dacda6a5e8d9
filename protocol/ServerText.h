#pragma once

#include <string>

// Texts the server sends (subjects, names, numbers) reach the stores and the
// windows: control bytes in them (NUL, ESC, CR/LF) would cut, garble or
// break lines there. Each becomes a space, tabs included. The texts are
// GBK, whose second bytes never fall below 0x40, so a byte-wise pass cannot
// split a character.
std::string CleanServerText(std::string text);
