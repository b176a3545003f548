#include "sheets.h"

#include <QTableWidget>

QTableWidget* MakeRuneSheet(QWidget* parent)
{
    return new QTableWidget(parent);
}

QTableWidget* MakeMultiplesSheet(QWidget* parent)
{
    return new QTableWidget(parent);
}
