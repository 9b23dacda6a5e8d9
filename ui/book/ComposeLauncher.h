#pragma once

#include <functional>

class CObjControl;
class QWidget;
struct STU_dlgCreateData;

// Opens a compose window filled with the record. The window stands on its
// own (no parent): closing the window that opened it must not take an
// unsent fax with it. The controller stores what the window saves.
void OpenComposeWindow(const STU_dlgCreateData& data, CObjControl* control);

// Tests put their own opener in place; an empty function restores the real one.
using ComposeOpener = std::function<void(const STU_dlgCreateData&)>;
void SetComposeOpener(ComposeOpener opener);

// Called whenever a compose window opens: the client starts what the
// conversion of its attachments will need (the office suite), so that it is
// ready by the time the user sends. Empty: nothing (tests).
using ComposeWarmUp = std::function<void()>;
void SetComposeWarmUp(ComposeWarmUp warmUp);
void WarmUpForCompose();
