#pragma once

#include <QImage>

#include <memory>
#include <string>

namespace tesseract
{
class TessBaseAPI;
}

// Reads the text of a fax page with Tesseract (Chinese and English:
// "chi_sim+eng" of Debian's tesseract-ocr data). One reader holds one
// loaded model; it is not shared between threads. One core: Tesseract's
// OpenMP takes a team of every core unless the process starts with
// OMP_THREAD_LIMIT=1 (read when the library loads, before main): a spinning
// team on a busy machine doubled the time of a page measured. Loading takes a moment:
// keep a reader for many pages.
class PageTextReader
{
public:
    // languages as Tesseract names them; dataPath empty for the system's.
    explicit PageTextReader(const std::string& languages = "chi_sim+eng",
                            const std::string& dataPath = std::string());
    ~PageTextReader();
    PageTextReader(const PageTextReader&) = delete;
    PageTextReader& operator=(const PageTextReader&) = delete;

    // False when the model could not be loaded (data missing): Read then
    // gives nothing.
    bool IsReady() const { return m_api != nullptr; }

    // The page's text (UTF-8), lines as Tesseract found them; empty for a
    // null page or when nothing could be read. dpi is the page's
    // horizontal resolution (fax pages: 204 or 200).
    std::string Read(const QImage& page, int dpi = 204);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};
