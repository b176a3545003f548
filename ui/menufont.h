// The menu bar's font.
#pragma once

class QMenuBar;

// The menus take the system's menu font, where it has one, and the window's
// font does not reach them, since they are windows of their own; the menu
// bar takes it too, as every program's does on Windows
// (menufont_windows.cpp). Elsewhere the bar keeps the window's font
// (menufont_none.cpp).
void UseSystemMenuFont(QMenuBar* bar);
