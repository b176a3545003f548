// The two fixed reference sheets, as read-only grids.
#pragma once

class QTableWidget;
class QWidget;

// The rune reference sheet shown beside the result boxes.
QTableWidget* MakeRuneSheet(QWidget* parent);

// The sheet of levels at which several runes are made at once.
QTableWidget* MakeMultiplesSheet(QWidget* parent);
