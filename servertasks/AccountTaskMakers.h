#pragma once

#include "CObjMain.h"

// Fills the hub's makers of the two account tasks it queues itself: the
// login and the password change. The composition root calls it before the
// first login, next to the makers of the other task layers.
void FillAccountTaskMakers(CObjMain::TaskMakers& makers);
