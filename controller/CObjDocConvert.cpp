#include "CObjDocConvert.h"

#include "Charset.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "ParallelRuns.h"
#include "StrUtil.h"
#include "WriteLog.h"

#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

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

// The first document that really failed: the others were stopped for it.
struct CObjDocConvert::Failure
{
    int result = CONVERT_OK;
    size_t index = 0;
    std::string reason; // what the converter could tell of the cause
};

CObjDocConvert::CObjDocConvert(std::string workFolder)
    : m_parallelism(std::max(1, QThread::idealThreadCount())),
      m_strWorkFolder(std::move(workFolder))
{
}

int CObjDocConvert::Convert(const std::vector<std::string>& documents, const std::string& target)
{
    if (documents.empty())
        return CONVERT_NO_DOCUMENTS;
    for (const std::string& document : documents)
    {
        // A file moved or deleted since it was attached, or a link to one.
        if (!FileExists(document))
        {
            m_strError = Utf8ToAnsi("文件不存在: ") + FileNameOf(document);
            return CONVERT_ATTACHMENT_MISSING;
        }
    }

    auto renderlo = std::make_unique<CRenderlo>();
    int result = renderlo->InitAgent(kPrinterName, m_agentOptions);
    // The parts live in a folder of their own, gone with the conversion.
    QTemporaryDir partsFolder(GbkCodec::PathFromGbk(m_strWorkFolder) +
                              QStringLiteral("convert-XXXXXX"));
    if (result == CONVERT_OK && !partsFolder.isValid())
        result = RENDERLO_WRITE_ERROR;
    Failure failure;
    std::vector<std::string> parts;
    if (result == CONVERT_OK)
        result =
            ConvertAll(documents, GbkCodec::PathToGbk(partsFolder.path() + '/'), &parts, &failure);
    // Pages were printed before the failure: the printer worked then, or
    // the fax is being written.
    const bool printedSome = result == CONVERT_OK || failure.index > 0;
    if (result != CONVERT_OK && result != CONVERT_CANCELLED)
    {
        std::lock_guard<std::mutex> lock(m_cancel->mutex);
        if (m_cancel->cancelled)
            result = CONVERT_CANCELLED; // a tool stopped by Cancel fails as timed out
    }
    if (result == CONVERT_CANCELLED)
    {
        m_strError = GetResultText(result);
        renderlo->CleanAgent();
        return result;
    }
    if (result == CONVERT_OK)
    {
        // Every page was printed here or found whole: a later fax made of
        // this one need not check it again. Without the mark it is checked.
        result = renderlo->TiffJoin(parts, target.c_str(), CRenderlo::JoinedMark::Whole);
        if (result != CONVERT_OK)
            failure.reason = renderlo->TakeFailureDetail(); // which file is damaged
        // A fax file changed since it was marked fails as a damaged one
        // from outside does.
        if (result == RENDERLO_OPEN_ERROR)
            result = CONVERT_BAD_OUTPUT;
        else if (result != CONVERT_OK && result != RENDERLO_DAMAGED)
            result = CONVERT_NOT_COPIED;
    }
    // Without pages at the target the printer itself may be gone, which
    // explains the failure better than anything else.
    if (result != CONVERT_OK && printedSome && renderlo->GetTiffPageCount(target.c_str()) <= 0 &&
        !m_spooler.IsQueueInstalled(QString::fromLatin1(kPrinterName)))
    {
        result = CONVERT_PRINTER_MISSING;
        failure.reason.clear();
    }
    // What the converter could tell of a document's failure says more than
    // the text of its code: "this .pdf is a PNG picture".
    if (result != CONVERT_OK)
        m_strError = FormatString(Utf8ToAnsi("转换失败[%d],原因如下:\n\n%s").c_str(), result,
                                  failure.reason.empty() ? GetResultText(result).c_str()
                                                         : failure.reason.c_str());
    renderlo->CleanAgent();
    return result;
}

// Prints the documents side by side, each into a part of its own (a fax
// file needs none: it joins as it is), and names the parts in list order.
// The first failure stops the others; it is the one reported.
int CObjDocConvert::ConvertAll(const std::vector<std::string>& documents,
                               const std::string& partsFolder, std::vector<std::string>* parts,
                               Failure* failure)
{
    parts->assign(documents.size(), std::string());
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int> pagesDone{0};
    std::mutex failureMutex;
    {
        std::lock_guard<std::mutex> lock(m_cancel->mutex);
        m_cancel->runningStop = &stop;
        if (m_cancel->cancelled)
        {
            m_cancel->runningStop = nullptr;
            return CONVERT_CANCELLED;
        }
    }
    RenderloOptions options = m_agentOptions;
    options.stop = &stop;
    // The cores the documents leave over go to the page ranges of long PDFs.
    if (m_bSplitLongPdfs)
        options.pageRangeJobs = std::max(1, m_parallelism / int(documents.size()));
    // The first failure is kept; a later one comes from a stopped tool.
    const auto fail = [&](size_t index, int result, std::string reason)
    {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (stop.exchange(true))
            return;
        failure->result = result;
        failure->index = index;
        failure->reason = std::move(reason);
        LogDocumentFailure(documents[index], result, failure->reason);
        // The user may have attached several files: the text names the one.
        if (failure->reason.empty())
            failure->reason =
                FormatString(Utf8ToAnsi("文件“%s”:%s").c_str(),
                             FileNameOf(documents[index]).c_str(), GetResultText(result).c_str());
    };
    const auto work = [&]
    {
        // The document this run prints, for the pages told inside it.
        std::atomic<size_t> current{0};
        RenderloOptions mine = options;
        if (m_progress)
            mine.pageProgress = [&](int printed, int pages)
            {
                const size_t i = current;
                Tell(documents[i], i, documents.size(), pagesDone, printed, pages);
            };
        CRenderlo renderlo;
        const int ready = renderlo.InitAgent(kPrinterName, mine);
        if (ready != CONVERT_OK)
            return fail(0, ready, std::string());
        for (size_t i = next++; i < documents.size() && !stop; i = next++)
        {
            const std::string& document = documents[i];
            if (renderlo.IsFaxFileAsIs(document.c_str()))
            {
                (*parts)[i] = document;
                continue;
            }
            const std::string part = FormatString("%spart%zu.tif", partsFolder.c_str(), i + 1);
            current = i;
            Tell(document, i, documents.size(), pagesDone);
            const int result = renderlo.ConvertDoc(document.c_str(), part.c_str());
            if (result == CONVERT_OK)
            {
                (*parts)[i] = part;
                pagesDone += std::max(0, renderlo.GetTiffPageCount(part.c_str()));
                Tell(document, i, documents.size(), pagesDone);
                continue;
            }
            fail(i, result, renderlo.TakeFailureDetail());
        }
    };
    const size_t runs = std::min(documents.size(), size_t(std::max(1, m_parallelism)));
    ParallelRuns::Run(runs, [&](size_t) { work(); });
    std::lock_guard<std::mutex> lock(m_cancel->mutex);
    m_cancel->runningStop = nullptr;
    return m_cancel->cancelled ? CONVERT_CANCELLED : failure->result;
}

void CObjDocConvert::Cancel()
{
    std::lock_guard<std::mutex> lock(m_cancel->mutex);
    m_cancel->cancelled = true;
    if (m_cancel->runningStop != nullptr)
        *m_cancel->runningStop = true;
}

void CObjDocConvert::Tell(const std::string& document, size_t index, size_t count, int pagesDone,
                          int page, int pages) const
{
    if (m_progress)
        m_progress({int(index) + 1, int(count), FileNameOf(document), pagesDone, page, pages});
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
    if (value == CONVERT_CANCELLED)
        return Utf8ToAnsi("转换已取消");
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
