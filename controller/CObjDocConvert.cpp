#include "CObjDocConvert.h"

#include "Charset.h"
#include "FileCopy.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "StrUtil.h"
#include "WriteLog.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

const char* const CObjDocConvert::kPrinterName = "eFax";

namespace
{
// Texts of the result codes, by code; empty where a code has no text.
const char* const kResultTexts[] = {
    "操作成功",
    "操作失败",
    "内存错误",
    "打印超时",
    "系统内部错误",
    "文档是空的,没有可以转换的内容",
    "需要安装 Microsoft Office (2003或以上版本)，\n请下载安装Office2003软件",
    "文件已损坏:有页面无法读取(文件可能不完整),请检查原文件.",
    "",
    "文件打开错误,一般有两个原因导致\n1:文件路径错误.\n2:文件有加密保护.\n"
    "(如果源文件是Doc类型检查是否安装 Microsoft Office 2003以上版本)",
    "未知错误",
    "未初始化错误",
    "指定的打印机未安装",
    "写文件错误,检查磁盘容量",
    "不支持该文件类型",
    "转换程序异常退出",
    "当前用户没有足够访问打印机，请对打印机和保存目录进行正确的授权。",
    "检测到打印机[eFax]不存在,无法转换文档,请重新安装程序!",
    "附件错误路径",
    "转换出来的文件不正常",
    "生成TIFF文件重命名失败!",
};
constexpr int kTextCount = int(sizeof(kResultTexts) / sizeof(kResultTexts[0]));

// With the pages merged so far in working file n, the next document is printed
// to kRotation[n].printed and both are merged into kRotation[n].into.
struct RotationStep
{
    int printed;
    int into;
};
constexpr RotationStep kRotation[4] = {{0, 0}, {3, 2}, {1, 3}, {2, 1}};

// The log names the document that failed, and what the converter could tell
// of the cause.
void LogDocumentFailure(const std::string& document, int result, const std::string& detail)
{
    WriteLog(0, LocalText("转换文档失败[%d]:%s %s"), result, document.c_str(), detail.c_str());
}
// The last part of a local code page path ('/' is never a GBK trail byte).
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

CObjDocConvert::CObjDocConvert(std::string workFolder) : m_strWorkFolder(std::move(workFolder)) {}

std::string CObjDocConvert::TempFile(int number) const
{
    return FormatString("%stemp%d.tif", m_strWorkFolder.c_str(), number);
}

// A working file about to be rewritten is removed first. Replacing it in
// place would have the file system write the old one to disk first (ext4
// does so for every rename over a file); removed, it is dropped from memory
// unwritten, and no stale pages can stand in for a failed step.
std::string CObjDocConvert::FreshTempFile(int number) const
{
    const std::string path = TempFile(number);
    unlink(NativePath(path).c_str());
    return path;
}

int CObjDocConvert::Convert(const std::vector<std::string>& documents, const std::string& target)
{
    if (documents.empty())
        return CONVERT_NO_DOCUMENTS;
    for (const std::string& document : documents)
    {
        if (!FileExists(document))
        {
            m_strError = document;
            return CONVERT_ATTACHMENT_MISSING;
        }
    }

    auto renderlo = std::make_unique<CRenderlo>();
    int result = renderlo->InitAgent(kPrinterName, m_agentOptions);
    int current = 0;
    // What the converter could tell of a document's failure says more than
    // the text of its code: "this .pdf is a PNG picture".
    std::string reason;
    if (result == CONVERT_OK)
        result = ConvertAndMerge(*renderlo, documents, &current, &reason);
    if (current > 0)
    {
        if (result == CONVERT_OK)
            result = DeliverMerged(*renderlo, current, target);
        // Without pages at the target the printer itself may be gone, which
        // explains the failure better than anything else.
        if (result != CONVERT_OK && renderlo->GetTiffPageCount(target.c_str()) <= 0 &&
            !m_spooler.IsQueueInstalled(QString::fromLatin1(kPrinterName)))
        {
            result = CONVERT_PRINTER_MISSING;
            reason.clear();
        }
    }
    if (result != CONVERT_OK)
        m_strError = FormatString(Utf8ToAnsi("转换失败[%d],原因如下:\n\n%s").c_str(), result,
                                  reason.empty() ? GetResultText(result).c_str() : reason.c_str());
    renderlo->CleanAgent();
    return result;
}

// Prints the documents in order; the pages merged so far rotate through the
// three working files, and *current names the one holding them all.
int CObjDocConvert::ConvertAndMerge(CRenderlo& renderlo, const std::vector<std::string>& documents,
                                    int* current, std::string* reason)
{
    int result = ConvertDocument(renderlo, documents[0], FreshTempFile(1), reason);
    if (result != CONVERT_OK)
        return result;
    *current = 1;
    for (size_t i = 1; i < documents.size(); ++i)
    {
        const int merged = *current;
        const int printed = kRotation[merged].printed;
        const int into = kRotation[merged].into;
        result = ConvertDocument(renderlo, documents[i], FreshTempFile(printed), reason);
        if (result != CONVERT_OK)
            return result;
        result = renderlo.TiffMerge(TempFile(merged).c_str(), TempFile(printed).c_str(),
                                    FreshTempFile(into).c_str());
        if (result != CONVERT_OK)
            return result;
        *current = into;
    }
    return CONVERT_OK;
}

int CObjDocConvert::ConvertDocument(CRenderlo& renderlo, const std::string& document,
                                    const std::string& output, std::string* reason)
{
    const int result = renderlo.ConvertDoc(document.c_str(), output.c_str());
    if (result != CONVERT_OK)
    {
        *reason = renderlo.TakeFailureDetail();
        LogDocumentFailure(document, result, *reason);
        // The user may have attached several files: the text names the one.
        if (reason->empty())
            *reason = FormatString(Utf8ToAnsi("文件“%s”:%s").c_str(), FileNameOf(document).c_str(),
                                   GetResultText(result).c_str());
    }
    return result;
}

int CObjDocConvert::DeliverMerged(CRenderlo& renderlo, int current, const std::string& target)
{
    const std::string merged = TempFile(current);
    if (renderlo.GetTiffPageCount(merged.c_str()) <= 0)
        return CONVERT_BAD_OUTPUT;
    if (FileCopy::Replace(GbkCodec::PathFromGbk(merged), GbkCodec::PathFromGbk(target)) !=
        FileCopy::Result::Ok)
        return CONVERT_NOT_COPIED;
    return CONVERT_OK;
}

std::string CObjDocConvert::TakeErrorText()
{
    std::string text;
    text.swap(m_strError);
    return text;
}

std::string CObjDocConvert::GetResultText(int code)
{
    const long long value = std::llabs(static_cast<long long>(code));
    if (value < kTextCount)
        return Utf8ToAnsi(kResultTexts[value]);
    return FormatString(Utf8ToAnsi("转换文档出现未知错误: -%lld").c_str(), value);
}

int CObjDocConvert::ConvertOne(const std::string& source, const std::string& target,
                               const RenderloOptions& options)
{
    CRenderlo renderlo;
    const int result = renderlo.InitAgent(kPrinterName, options);
    if (result != CONVERT_OK)
        return result;
    return renderlo.ConvertDoc(source.c_str(), target.c_str());
}
