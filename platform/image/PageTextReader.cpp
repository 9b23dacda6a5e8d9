#include "PageTextReader.h"

#include <tesseract/baseapi.h>

#include <cmath>

PageTextReader::PageTextReader(const std::string& languages, const std::string& dataPath)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(dataPath.empty() ? nullptr : dataPath.c_str(), languages.c_str(),
                  tesseract::OEM_LSTM_ONLY) == 0)
    {
        // The library reads one block of text by default; a fax page has
        // columns, tables and letterheads, laid out as the command line does.
        api->SetPageSegMode(tesseract::PSM_AUTO);
        m_api = std::move(api);
    }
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
    QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    // A standard-resolution fax page has half the lines of its width's
    // resolution: made square, or its letters read squashed.
    const int across = page.dotsPerMeterX();
    const int down = page.dotsPerMeterY();
    if (across > 0 && down > 0 && std::abs(across - down) * 10 > across)
        grey = grey.scaled(grey.width(), grey.height() * across / down, Qt::IgnoreAspectRatio,
                           Qt::FastTransformation);
    m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, grey.bytesPerLine());
    m_api->SetSourceResolution(dpi);
    std::unique_ptr<char[]> text(m_api->GetUTF8Text());
    m_api->Clear();
    return text ? std::string(text.get()) : std::string();
}
