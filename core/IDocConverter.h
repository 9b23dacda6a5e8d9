#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where a conversion has come to: the document it works on (from 1) of how
// many, its name (GBK), the pages of the documents finished so far, and
// inside a long PDF the pages of it printed and its pages (0: not known).
struct ConvertProgress
{
    int document = 0;
    int documents = 0;
    std::string name;
    int pagesDone = 0;
    int page = 0;
    int pages = 0;
};

// The document conversion wrapper as the core reaches it: the wrapper lives
// in the controller, above the core, and registers a factory here.
class IDocConverter
{
public:
    virtual ~IDocConverter() = default;
    // Converts the documents in list order and merges them into one fax
    // TIFF at the target. 0 on success; 18 when a document is missing
    // (nothing converted), otherwise the conversion's error code.
    virtual int Convert(const std::vector<std::string>& files, const std::string& target) = 0;
    // The error text of the last Convert (GBK), cleared by the call.
    virtual std::string TakeErrorText() = 0;
    // Safe from any thread: the Convert under way stops its tools and
    // returns kCancelled, leaving the target as it was.
    virtual void Cancel() {}
    // Told from the converting threads as documents start and end, and as
    // the pages of a long PDF are printed; set before Convert.
    virtual void SetProgress(std::function<void(const ConvertProgress&)> progress)
    {
        (void)progress;
    }
    static constexpr int kCancelled = 22;
};

// Makes a converter working in the folder (GBK, ending '/').
using DocConverterFactory =
    std::function<std::unique_ptr<IDocConverter>(const std::string& workDir)>;

void SetDocConverterFactory(DocConverterFactory factory);
// Null when no converter was registered.
std::unique_ptr<IDocConverter> MakeDocConverter(const std::string& workDir);
