#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <string>

// Asks the server for the upgrade description of this client version. The
// description may come in several answers, collected in arrival order; only
// the final answer (200) makes it "UpdateConfig.cfg", replaced whole, so a
// refused or silent server never leaves the file empty or half-written.
// Then the description is weighed against what is installed: the recipient
// limit becomes the setting, and XUpdateEvent says 1 nothing to install,
// 2 a newer client exists, 3 modules wait to be installed.
class CobjtAppUpgrade : public CInterfaceTask
{
public:
    CobjtAppUpgrade();

    // Evaluates the description file of the program folder.
    void CheckUpgrade();

    std::string m_strVersion; // sent to the server; the controller gives VER_CLIENT
    std::string m_strCfgFile; // where the description goes, set at the start

protected:
    void Process(int kind, void* data, int length) override;

private:
    void Start();
    void OnUpgradeInfo(const uint8_t* message, int length);
    void SaveDescription();

    std::string m_strReceived; // the description so far
};
