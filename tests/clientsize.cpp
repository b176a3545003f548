// Prints the main window's client size in pixels at 96 dpi, width and height,
// for the scripts that drive the real program: it follows from the kinds'
// table, so that a new kind moves what they click and measure with it.
#include "runekinddisplay.h"

#include <cstdio>

int main()
{
    constexpr int kTwipsPerPixel = 15;
    std::printf("%d %d\n", kClientWidthTwips / kTwipsPerPixel, kClientHeightTwips / kTwipsPerPixel);
    return 0;
}
