#pragma once

#include "CObjMain.h"

// Fills the hub's makers for the fax tasks it creates itself: the download
// of a fax image and the upload of a fax the modem received. The composition
// root fills every layer's makers into one record before SetTaskMakers.
void FillFaxTaskMakers(CObjMain::TaskMakers& makers);
