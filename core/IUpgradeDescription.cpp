/*
 * Keeps the registered description reader in a static made on first use, so registration and
 * reading meet the same factory; ReadUpgradeDescription passes its three paths through and gives
 * null until one is set.
 */
#include "IUpgradeDescription.h"

namespace
{
UpgradeDescriptionFactory& Factory()
{
    static UpgradeDescriptionFactory factory;
    return factory;
}
} // namespace

void SetUpgradeDescriptionFactory(UpgradeDescriptionFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<IUpgradeDescription> ReadUpgradeDescription(const std::string& descriptionPath,
                                                            const std::string& moduleListPath,
                                                            const std::string& baseDir)
{
    return Factory() ? Factory()(descriptionPath, moduleListPath, baseDir) : nullptr;
}
