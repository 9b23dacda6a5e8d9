#include "PageTextReader.h"

#include <tesseract/baseapi.h>

#include <cstdlib>

PageTextReader::PageTextReader(const std::string& languages, const std::string& dataPath)
{
    // Tesseract's OpenMP would take every core for one page; a reader in the
    // background keeps to one.
    setenv("OMP_THREAD_LIMIT", "1", 0);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(dataPath.empty() ? nullptr : dataPath.c_str(), languages.c_str(),
                  tesseract::OEM_LSTM_ONLY) == 0)
        m_api = std::move(api);
}

PageTextReader::~PageTextReader()
{
    if (m_api)
        m_api->End();
}

std::string PageTextReader::Read(const QImage& page, int dpi)
{
    if (!m_api || page.isNull())
        return std::string();
    // One byte a pixel: Tesseract takes 1-bit pictures as packed bits of the
    // opposite sense to Qt's, grey is unambiguous.
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, grey.bytesPerLine());
    m_api->SetSourceResolution(dpi);
    std::unique_ptr<char[]> text(m_api->GetUTF8Text());
    m_api->Clear();
    return text ? std::string(text.get()) : std::string();
}
