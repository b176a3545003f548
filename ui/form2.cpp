#include "form2.h"

#include "sheets.h"

Form2::Form2(QWidget* owner) : QWidget(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Mutiple Table"));
    OLE1 = MakeMultiplesSheet(this);
}
