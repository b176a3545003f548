// The font families of the window and of the sheets: each the first of its
// list that is installed, so that a system without the family the window was
// drawn for shows one of the same metrics, never the toolkit's guess (Qt's
// guess for a missing family can be a serif or a monospaced font).
#pragma once

class QString;

// MS Sans Serif where it comes as a scalable font; Microsoft Sans Serif, its
// scalable successor of the same metrics, which Windows has beside it;
// Liberation Sans, of Arial's metrics, on systems with neither (Linux). The
// MS Sans Serif of Windows (and of Wine) is a bitmap font of a few fixed
// sizes: Qt draws its 8 points with the 10-point bitmap, so that "Current
// Experience:" no longer fits its label, and no bitmap follows the display's
// scale.
const QString& WindowFamily();

// Arial; Liberation Sans, of the same metrics, where it is missing.
const QString& SheetFamily();
