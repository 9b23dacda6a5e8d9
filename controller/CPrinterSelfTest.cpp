#include "CPrinterSelfTest.h"

#include "AppDir.h"
#include "CObjDocConvert.h"
#include "FileUtil.h"
#include "GbkCodec.h"

#include <QFile>

CPrinterSelfTest::CPrinterSelfTest() : m_sample(QStringLiteral(":/other/Resources/example.xls")) {}

std::string CPrinterSelfTest::SampleCopyPath()
{
    return GetDataDir() + "example.xls";
}

// A fresh copy each time: an older one may have been changed or locked.
bool CPrinterSelfTest::CopySample() const
{
    const QString copy = GbkCodec::PathFromGbk(SampleCopyPath());
    QFile::remove(copy);
    if (!QFile::copy(m_sample, copy))
        return false;
    // A copy of a compiled-in file is read-only; the next test must replace it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);
    return true;
}

int CPrinterSelfTest::RunInBackground() const
{
    CopySample();
    const std::string output = GetDataDir() + "virtualPrinter.tif";
    QFile::remove(GbkCodec::PathFromGbk(output));
    int result = CObjDocConvert::ConvertOne(SampleCopyPath(), output, m_agentOptions);
    if (result == CONVERT_OK)
    {
        // A printout without content, or one far larger than the sample
        // gives, means the printer does not work as it should.
        const int64_t length = GetFileLength(output);
        if (length <= 0 || length / 1024 > kBackgroundMaxKiB)
            result = CONVERT_BAD_OUTPUT;
    }
    QFile::remove(GbkCodec::PathFromGbk(output));
    return result;
}

bool CPrinterSelfTest::CheckNow() const
{
    CopySample();
    const std::string target = GetDataDir() + "virtualPrinter.tiff";
    CObjDocConvert convert(GetDataDir());
    convert.SetAgentOptions(m_agentOptions);
    convert.SetSpooler(m_spooler);
    const int result = convert.Convert({SampleCopyPath()}, target);
    const int64_t kib = GetFileLength(target) / 1024;
    QFile::remove(GbkCodec::PathFromGbk(target));
    return result == CONVERT_OK && kib >= kCheckMinKiB && kib <= kCheckMaxKiB;
}
