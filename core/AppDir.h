#pragma once

#include <string>

// The program folder as a GBK byte string ending with '/': the folder of the
// running executable. Every program file and folder is named by appending to it.
std::string GetAppDir();

// Tests point the program folder somewhere of their own (never at the test
// binary's folder). An empty text restores the real folder.
void SetAppDirOverride(const std::string& dir);
