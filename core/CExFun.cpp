/*
 * Helpers that take the GBK byte strings their callers use, convert them with GbkCodec, and hand
 * the work to Qt or library code. They cover checking and counting TIFF pages, bounded string
 * copies, showing messages through a hook, converting spreadsheets to CSV, writing the registry
 * file, error texts and MD5 digests.
 */
#include "CExFun.h"

#include "AppDir.h"
#include "CMD5.h"
#include "FaxImageFile.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "SpreadsheetConverter.h"

#include <FreeImage.h>

#include <QFile>

#include <cstring>

std::string CExFun::TiffHeaderProblem(const std::string& path)
{
    FaxImageFile file;
    // An empty path, a file that will not open and a file with no pages all get the same fixed
    // text.
    if (path.empty() || !file.Open(GbkCodec::PathFromGbk(path)) || file.PageCount() == 0)
        return LocalText("收到的不是可读的TIFF图像");
    return GbkCodec::FromUnicode(file.HeaderProblemText());
}

int CExFun::CountTiffPages(const std::string& path)
{
    // An empty path counts as 0 pages without touching the disk.
    return path.empty() ? 0 : FaxImageFile::CountPages(QFile::decodeName(NativePath(path).c_str()));
}

// Returns the bytes written, counting the terminator: src "abc" with size 2 copies only 'a' plus
// '\0' and returns 2. A null src copies "" and returns 1.
int CExFun::StrCopyN(char* dst, const char* src, int size)
{
    // A null dst or a size below 1 writes nothing and returns 0.
    if (dst == nullptr || size < 1)
        return 0;
    if (src == nullptr)
        src = "";
    int n = int(std::strlen(src)) + 1;
    if (size < n)
        n = size;
    std::memcpy(dst, src, size_t(n - 1));
    dst[n - 1] = '\0';
    return n;
}

void CExFun::ShowMessage(const char* text)
{
    ShowMessage(GbkCodec::ToUnicode(std::string(text ? text : "")));
}

namespace
{
// Until a shower is set, and again after SetMessageShower(nullptr), messages only go to qWarning.
CExFun::MessageShower g_messageShower = nullptr;
}

void CExFun::SetMessageShower(MessageShower shower)
{
    g_messageShower = shower;
}

void CExFun::ShowMessage(const QString& text)
{
    if (g_messageShower)
        g_messageShower(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

int CExFun::XlsToCsv(const char* workbook, const char* csv, const char* wantedTitle)
{
    // Null paths give 0 as well, so the caller then finds no CSV file.
    if (workbook == nullptr || csv == nullptr)
        return 0;
    const SpreadsheetConverter::Result result = SpreadsheetConverter::ToCsv(
        GbkCodec::PathFromGbk(workbook), GbkCodec::PathFromGbk(csv),
        GbkCodec::ToUnicode(std::string(wantedTitle ? wantedTitle : "")));
    // Callers tell apart "no converter" and the refusals, which the user is
    // told; after anything else they look for the CSV file, which a failed
    // conversion leaves missing.
    switch (result)
    {
    case SpreadsheetConverter::NoConverter:
        return 3;
    case SpreadsheetConverter::ForeignPipe:
        return 8;
    case SpreadsheetConverter::WebPageOnline:
        return 9;
    default:
        return 0;
    }
}

bool CExFun::SetRegValue(REG_ROOT_KEY root, const std::string& subkey, const std::string& name,
                         const std::string& value)
{
    // An empty subkey or name is refused before the file is opened; an empty value is written.
    if (subkey.empty() || name.empty())
        return false;
    Registry registry(GbkCodec::PathFromGbk(RegistryFile()));
    return registry.SetValue(root, GbkCodec::ToUnicode(subkey), GbkCodec::ToUnicode(name),
                             GbkCodec::ToUnicode(value));
}

std::string CExFun::RegistryFile()
{
    // Registry.ini follows GetSettingsDir, including the demo's own folder when it is set.
    return GetSettingsDir() + "Registry.ini";
}

std::string CExFun::GetErrorText(int code)
{
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // An empty or missing text gives an empty string rather than a number.
    if (text == nullptr || *text == '\0')
        return std::string();
    return GbkCodec::FromUnicode(QString::fromLocal8Bit(text));
}

std::string CExFun::BytesToString(const std::vector<unsigned char>& bytes)
{
    // Bytes are copied as they are, zero bytes included.
    return std::string(bytes.begin(), bytes.end());
}

std::string CExFun::GetMD5Upper(const std::string& text)
{
    return ::GetMD5Upper(text);
}
