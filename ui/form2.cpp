#include "form2.h"

#include "accessibility.h"
#include "maximise.h"
#include "placement.h"
#include "runekinddisplay.h"
#include "sheets.h"
#include "twips.h"
#include "x11windows.h"

#include <QShowEvent>
#include <QTableWidget>

// A dialog of its owner: the window manager keeps it in front of the main
// window and, asked, gives it no taskbar button. Title, system menu and close box
// only; a fixed size leaves nothing to maximise.
Form2::Form2(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form2"));
    SetAccessibleRole(this, QAccessible::Dialog); // named by its caption
    setWindowTitle(QStringLiteral("Mutiple Table"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Px(kForm2WidthTwips), Px(kForm2HeightTwips));

    OLE1 = MakeMultiplesSheet(this);
    OLE1->setObjectName(QStringLiteral("OLE1"));
    OLE1->setGeometry(Px(90), Px(120), Px(7935), Px(kMultiplesSheetHeightTwips));
    // Laid out now, hidden as it is: Qt would do it at a later turn of the
    // event loop, which Windows' event dispatcher gives only after the calls
    // queued before it, so that whatever read the new window first found its
    // headings 100 pixels wide.
    OLE1->doItemsLayout();
}

void Form2::showEvent(QShowEvent* event)
{
    // Before the window is mapped: the window manager reads its wishes then.
    if (!event->spontaneous()) {
        SkipTaskbar(this);
        RefuseMaximise(this);
    }
    QWidget::showEvent(event);
}
