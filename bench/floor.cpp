// The start-up floor: the least a Qt Widgets main window costs, a bare
// QMainWindow with one menu and one label, centred like the calculator and
// with the calculator's client size, so the two paint as many pixels.
#include "runekinddisplay.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.menuBar()
        ->addMenu(QStringLiteral("&Main"))
        ->addAction(QStringLiteral("Exit"), &app, &QApplication::quit);
    auto* label = new QLabel(QStringLiteral("Floor"), &window);
    label->setFixedSize(kClientWidthTwips / 15, kClientHeightTwips / 15);
    window.setCentralWidget(label);
    window.adjustSize();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(screen.center() - QPoint(window.width() / 2, window.height() / 2));
    window.show();
    return QApplication::exec();
}
