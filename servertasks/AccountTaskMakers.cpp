/*
 * Each maker creates a fresh task on the heap, copies the given strings into its public fields and
 * returns the raw pointer for the hub to queue; nothing is sent until the pool starts the task.
 */
#include "AccountTaskMakers.h"

#include "CobjtLogin.h"
#include "CobjtModifyPass.h"

void FillAccountTaskMakers(CObjMain::TaskMakers& makers)
{
    makers.login = [](const std::string& account, const std::string& digest,
                      const std::string& version) -> CInterfaceTask*
    {
        auto* task = new CobjtLogin();
        task->m_strAccount = account;
        // The field named for the password receives the digest.
        task->m_strPassword = digest;
        task->m_strVersion = version;
        return task;
    };
    makers.modifyPass = [](const std::string& oldPass,
                           const std::string& newPass) -> CInterfaceTask*
    {
        auto* task = new CobjtModifyPass();
        task->m_strOldPass = oldPass;
        task->m_strNewPass = newPass;
        return task;
    };
}
