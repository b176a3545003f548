#include "appid.h"
#include "form1.h"
#include "statefile.h"

#include <QApplication>

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    // Lets a Wayland compositor match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(HALVEX_APP_ID));
    Form1 form;
    form.Load();
    return QApplication::exec();
}
