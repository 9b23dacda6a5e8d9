#pragma once

#include <QImage>

class QMenu;

// The editor's built-in resources, asked for by number: the toolbar bitmaps
// and the pop-up menus.
namespace EditorResources
{
enum : int
{
    IDR_MAINFRAME = 128, // toolbar, normal and hot button images
    IDB_TOOLBAR_DISABLED = 130,
    IDR_OBJECT_MENU = 130, // "图元菜单"
    IDR_STAMP_MENU = 131,  // "印章管理"
};

// A strip of 24 x 24 button images on light grey (C0C0C0), the transparent
// colour; null for an unknown number.
QImage LoadBitmap(int id);
// Fills the menu with the first pop-up of the menu resource; items carry their
// command id as data. False for an unknown number.
bool LoadPopupMenu(int id, QMenu* menu);
// The window icon, size x size pixels (also the menu icon of the install).
QImage AppIcon(int size = 32);
} // namespace EditorResources
