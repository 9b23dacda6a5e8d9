#pragma once

#include <QString>

// Qt's own texts in Chinese (the buttons of message boxes, the file
// dialogs, the context menus of text fields): every program installs it
// before it shows a window, so no "Cancel" or "Open" appears among the
// program's Chinese texts.
class QtChineseTranslation
{
public:
    // Installs "qt_zh_CN.qm" from programDir (ending in '/') when one lies
    // there, else the one Qt brings; once per program. False when neither
    // loads: Qt's texts then stay English.
    static bool Install(const QString& programDir = QString());
};
