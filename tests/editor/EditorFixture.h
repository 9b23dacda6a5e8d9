#pragma once

#include "FakeEditorPrompts.h"
#include "MessageBoxRecorder.h"
#include "ScriptedFileDialogs.h"
#include "TempProgramFolder.h"
#include "stuSTAMP.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

// Stamps for the editor's tests: pictures and stamp lists in a program folder.
namespace EditorFixture
{
// What every editor test runs in: its own program folder, recorded message
// boxes and answered dialogs; all put back when it goes.
struct Sandbox
{
    TempProgramFolder folder;
    MessageBoxRecorder messages;
    FakeEditorPrompts prompts;
    ScriptedFileDialogs dialogs;
};

// A stamp picture: a solid block of the colour on a transparent ground, with a
// transparent border of `margin` pixels.
QImage StampPicture(int width, int height, const QColor& colour, int margin = 0);
// Writes the picture as PNG without an extension, as stored stamps are.
bool WriteStamp(const QString& path, const QImage& picture);
// Writes "VistrelConfig.xml" in the program folder with these stamps.
bool WriteStampList(const std::vector<stuSTAMP>& stamps);
// The number of ink pixels in a rectangle of a page.
int InkCount(const QImage& page, const QRect& area);
} // namespace EditorFixture
