#pragma once

#include "Registry.h"

#include <QString>

#include <string>
#include <vector>

// The small helpers the whole client shares. Static functions only, on the
// caller's thread, keeping no state. Paths and texts are GBK byte strings.
class CExFun
{
public:
    CExFun() = delete;

    // Pages of a multipage TIFF file, as the fax image reader counts them
    // (FaxImageFile::CountPages); 0 for a missing file or one that is not a TIFF.
    static int CountTiffPages(const std::string& path);
    // Why the file is no fax image the client can show (GBK, for the user),
    // judged from its page directories alone: nothing is decoded, so a page
    // claiming millions of rows costs no memory and no time here. Empty
    // when every page's directory promises a readable page.
    static std::string TiffHeaderProblem(const std::string& path);

    // Copies at most size - 1 bytes of src and a terminating zero into dst;
    // returns the bytes written, zero included. Nothing for a size below 1.
    static int StrCopyN(char* dst, const char* src, int size);

    // The program's standard message box: information icon, title " ", on
    // top, close button only, fixed size. Returns when it is closed.
    static void ShowMessage(const char* text);
    // The same box for a text that need not pass through the local code
    // page (a path the code page cannot write).
    static void ShowMessage(const QString& text);
    // Who draws that box. The window kit installs itself when a program links
    // it; a program without windows (a test, a fuzzer) logs the text instead.
    using MessageShower = void (*)(const QString& text);
    static void SetMessageShower(MessageShower shower);

    // Turns a spreadsheet into a CSV file (GB18030, which is GBK wherever GBK
    // suffices; comma separated): 3 when no converter is available for the
    // file, 8 when LibreOffice's pipe is another user's, 9 for a web page
    // where LibreOffice cannot run offline, else 0 (the caller looks for the
    // CSV file; a workbook that cannot be read leaves none). The worksheet is
    // the one the workbook was saved on, as a spreadsheet application saves
    // it; when that one lacks the wanted column title (GBK, optional) in its
    // first row, the first sheet that has it.
    static int XlsToCsv(const char* workbook, const char* csv, const char* wantedTitle = nullptr);

    // Sets a registry value, or deletes it when value is empty; true when
    // that happened. Empty subkey or name: false.
    static bool SetRegValue(REG_ROOT_KEY root, const std::string& subkey, const std::string& name,
                            const std::string& value);
    // Where the values of SetRegValue are kept: "Registry.ini" in the
    // program folder.
    static std::string RegistryFile();

    // The system's text for an error number (GBK); empty when it has none.
    static std::string GetErrorText(int code);

    // Exactly the bytes, zero bytes included.
    static std::string BytesToString(const std::vector<unsigned char>& bytes);

    // The MD5 of the text up to its first zero byte, 32 upper-case hex digits.
    static std::string GetMD5Upper(const std::string& text);
};
