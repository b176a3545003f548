// The Multiple command and the multiples window following the main window.
#include "form1.h"

#include "form2.h"

Form2* Form1::multiplesWindow() const
{
    return form2;
}

void Form1::Multiple() {}

void Form1::MirrorWindowState() {}
