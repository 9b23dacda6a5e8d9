#pragma once

#include <functional>
#include <memory>
#include <string>

// The upgrade description ("UpdateConfig.cfg") as the core and the server
// tasks read it: the reader lives in the controller, above them, and
// registers a factory here.
class IUpgradeDescription
{
public:
    virtual ~IUpgradeDescription() = default;
    virtual std::string GetGlobalVer() const = 0;
    virtual int GetCompareMode() const = 0;
    // The most recipients allowed in one fax; only when HasMaxFSend.
    virtual int GetMaxFSend() const = 0;
    virtual bool HasMaxFSend() const = 0;
    // Whether modules are left to install once the installed ones are dropped.
    virtual bool HasModulesToInstall() const = 0;
};

// Reads the description, drops what the module list records as installed.
using UpgradeDescriptionFactory = std::function<std::unique_ptr<IUpgradeDescription>(
    const std::string& descriptionPath, const std::string& moduleListPath,
    const std::string& baseDir)>;

void SetUpgradeDescriptionFactory(UpgradeDescriptionFactory factory);
// Null when no reader was registered.
std::unique_ptr<IUpgradeDescription> ReadUpgradeDescription(const std::string& descriptionPath,
                                                            const std::string& moduleListPath,
                                                            const std::string& baseDir);
