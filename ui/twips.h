// Places and sizes are laid out in twips, 1440 to the inch: 15 make a pixel at
// 96 dpi, and Qt's device-independent pixels keep the proportions on other displays.
#pragma once

#include <QRect>

constexpr int Px(int twips)
{
    return twips / 15;
}

inline QRect TwipRect(int left, int top, int width, int height)
{
    return {Px(left), Px(top), Px(width), Px(height)};
}
