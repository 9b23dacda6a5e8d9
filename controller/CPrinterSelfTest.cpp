#include "CPrinterSelfTest.h"

#include "CObjDocConvert.h"
#include "FileUtil.h"
#include "GbkCodec.h"

#include <QFile>
#include <QTemporaryDir>

CPrinterSelfTest::CPrinterSelfTest() : m_sample(QStringLiteral(":/other/Resources/example.xls")) {}

// A fresh copy in the work folder each time: the converter reads a file.
std::string CPrinterSelfTest::CopySample(const QTemporaryDir& work) const
{
    const QString copy = work.filePath(QStringLiteral("example.xls"));
    if (!QFile::copy(m_sample, copy))
        return std::string();
    return GbkCodec::PathToGbk(copy);
}

// Everything the test writes lives in a temporary folder removed with it:
// nothing is left in the program folder.
int CPrinterSelfTest::RunInBackground() const
{
    QTemporaryDir work;
    if (!work.isValid())
        return CONVERT_NOT_COPIED;
    const std::string sample = CopySample(work);
    if (sample.empty())
        return CONVERT_ATTACHMENT_MISSING;
    const std::string output =
        GbkCodec::PathToGbk(work.filePath(QStringLiteral("virtualPrinter.tif")));
    int result = CObjDocConvert::ConvertOne(sample, output, m_agentOptions);
    if (result == CONVERT_OK)
    {
        // A printout without content, or one far larger than the sample
        // gives, means the printer does not work as it should.
        const int64_t length = GetFileLength(output);
        if (length <= 0 || length / 1024 > kBackgroundMaxKiB)
            result = CONVERT_BAD_OUTPUT;
    }
    return result;
}

bool CPrinterSelfTest::CheckNow() const
{
    QTemporaryDir work;
    const std::string sample = work.isValid() ? CopySample(work) : std::string();
    if (sample.empty())
        return false;
    const std::string target =
        GbkCodec::PathToGbk(work.filePath(QStringLiteral("virtualPrinter.tiff")));
    CObjDocConvert convert(GbkCodec::PathToGbk(work.path()) + '/');
    convert.SetAgentOptions(m_agentOptions);
    convert.SetSpooler(m_spooler);
    const int result = convert.Convert({sample}, target);
    const int64_t kib = GetFileLength(target) / 1024;
    return result == CONVERT_OK && kib >= kCheckMinKiB && kib <= kCheckMaxKiB;
}
