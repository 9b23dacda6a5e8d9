/*
 * Holds the one converter factory in a function-local static made on first use; with none
 * registered MakeDocConverter gives null.
 */
#include "IDocConverter.h"

namespace
{
DocConverterFactory& Factory()
{
    static DocConverterFactory factory;
    return factory;
}
} // namespace

void SetDocConverterFactory(DocConverterFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<IDocConverter> MakeDocConverter(const std::string& workDir)
{
    return Factory() ? Factory()(workDir) : nullptr;
}
