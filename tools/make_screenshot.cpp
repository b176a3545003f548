// Writes a picture of the main window, menu bar included, after a Calculate
// with 1000 and 20, and, if asked, one of the multiples window:
//   make_screenshot <file.png> [<multiples.png>]
// Runs without a display; QT_SCALE_FACTOR=2 gives the high-DPI picture.
#include "form1.h"
#include "form2.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_screenshot <file.png> [<multiples.png>]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    const QString multiples =
        argc == 3 ? QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2])) : QString();
    // Closing the window saves the boxes into the working directory: keep that
    // out of the caller's.
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());

    Form1 form;
    form.Load();
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("exp")), QStringLiteral("1000"));
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("lvl")), QStringLiteral("20"));

    // Should Calculate report an error, the picture shows the window after it.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "make_screenshot: Calculate reported: %s\n",
                         qPrintable(box->text()));
            box->accept();
        }
    });
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("calc")), Qt::LeftButton);
    QCoreApplication::processEvents();

    if (!form.grab().save(output, "PNG")) {
        std::fprintf(stderr, "make_screenshot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    if (!multiples.isEmpty()) {
        form.Multiple();
        QCoreApplication::processEvents();
        if (!form.multiplesWindow() || !form.multiplesWindow()->grab().save(multiples, "PNG")) {
            std::fprintf(stderr, "make_screenshot: cannot write %s\n", qPrintable(multiples));
            return 1;
        }
    }
    return 0;
}
