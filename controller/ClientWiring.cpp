/*
 * Plugs the client's own parts into the hooks of the layers below: the modem receiver's hub
 * access, a document-converter factory and an upgrade-description factory before the hub exists,
 * then the server task makers into the hub. The two adapters here forward each interface call
 * unchanged to CObjDocConvert or CUpdateConfig, which they own.
 */
#include "ClientWiring.h"

#include "AccountTaskMakers.h"
#include "CObjDocConvert.h"
#include "CObjMain.h"
#include "CObjModemRecv.h"
#include "CUpdateConfig.h"
#include "FaxTaskMakers.h"
#include "IDocConverter.h"
#include "IUpgradeDescription.h"

namespace
{
// Each factory call makes a new adapter owning its own CObjDocConvert, built on the work directory
// the caller passed.
class DocConverter : public IDocConverter
{
public:
    explicit DocConverter(const std::string& workDir) : m_convert(workDir) {}
    int Convert(const std::vector<std::string>& files, const std::string& target) override
    {
        return m_convert.Convert(files, target);
    }
    std::string TakeErrorText() override { return m_convert.TakeErrorText(); }
    void Cancel() override { m_convert.Cancel(); }
    void SetProgress(std::function<void(const ConvertProgress&)> progress) override
    {
        m_convert.SetProgress(std::move(progress));
    }

private:
    CObjDocConvert m_convert;
};

class UpgradeDescription : public IUpgradeDescription
{
public:
    UpgradeDescription(const std::string& description, const std::string& modules,
                       const std::string& base)
        : m_config(description, modules, base)
    {
    }
    std::string GetGlobalVer() const override { return m_config.GetGlobalVer(); }
    int GetCompareMode() const override { return m_config.GetCompareMode(); }
    int GetMaxFSend() const override { return m_config.GetMaxFSend(); }
    bool HasMaxFSend() const override { return m_config.HasMaxFSend(); }
    // True when CUpdateConfig's module list is not empty; the list itself is not exposed.
    bool HasModulesToInstall() const override { return !m_config.GetModuleList().empty(); }

private:
    CUpdateConfig m_config;
};

} // namespace

// Runs before the hub is made, since the hub's constructor may start the modem receiver and needs
// its access already set.
void WireClientBeforeHub()
{
    SetModemReceiverAccess(CObjModemRecv::HubAccess());
    SetDocConverterFactory([](const std::string& workDir) -> std::unique_ptr<IDocConverter>
                           { return std::make_unique<DocConverter>(workDir); });
    SetUpgradeDescriptionFactory(
        [](const std::string& description, const std::string& modules,
           const std::string& base) -> std::unique_ptr<IUpgradeDescription>
        { return std::make_unique<UpgradeDescription>(description, modules, base); });
}

// Both fillers write into one TaskMakers, which is handed to the hub only once it is complete; hub
// is dereferenced, so it must not be null.
void WireClientHub(CObjMain* hub)
{
    CObjMain::TaskMakers makers;
    FillAccountTaskMakers(makers);
    FillFaxTaskMakers(makers);
    hub->SetTaskMakers(makers);
}
