#include "menufont.h"

#include <QApplication>
#include <QMenuBar>

void UseSystemMenuFont(QMenuBar* bar)
{
    // Qt's windows platform gives the menu font of the system's settings as
    // the font of the menu bar and of the menus. The offscreen platform knows
    // none, and there the bar keeps the window's font.
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        bar->setFont(QApplication::font("QMenuBar"));
    }
}
