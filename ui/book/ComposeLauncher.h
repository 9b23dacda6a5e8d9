#pragma once

#include <functional>

class QWidget;
struct STU_dlgCreateData;

// Opens a compose window filled with the record. The window stands on its
// own (no parent): closing the window that opened it must not take an
// unsent fax with it.
void OpenComposeWindow(const STU_dlgCreateData& data);

// Tests put their own opener in place; an empty function restores the real one.
using ComposeOpener = std::function<void(const STU_dlgCreateData&)>;
void SetComposeOpener(ComposeOpener opener);
