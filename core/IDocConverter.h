#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
};

// Makes a converter working in the folder (GBK, ending '/').
using DocConverterFactory =
    std::function<std::unique_ptr<IDocConverter>(const std::string& workDir)>;

void SetDocConverterFactory(DocConverterFactory factory);
// Null when no converter was registered.
std::unique_ptr<IDocConverter> MakeDocConverter(const std::string& workDir);
