// The account information window and the modem monitor.

#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjMain.h"
#include "CdlgModemMessage.h"
#include "CdlgUserInfo.h"
#include "GbkCodec.h"

void CObjControl::Ctl_UserInfo()
{
    auto* info = new CdlgUserInfo(nullptr);
    info->SetUserName(GbkCodec::ToUnicode(GetObjMain()->GetCurrentUser()->GetAccount()));
    info->SetBalance(CObjConfig::GetInt(CONFIG_BALANCE, 0));
    info->SetCorpName(GbkCodec::ToUnicode(CObjConfig::GetString(CONFIG_COMPANY_NAME, "")));
    info->SetMarketing(CObjConfig::GetInt(CONFIG_MARKETING_RIGHT, 0) != 0);
    info->show();
}

void CObjControl::ShowModemMonitor()
{
    // showNormal also brings back a monitor the user minimised.
    CdlgModemMessage* monitor = ModemMonitor();
    monitor->showNormal();
    monitor->raise();
    monitor->activateWindow();
}
