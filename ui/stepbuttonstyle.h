// The look of the "-" and "+" buttons, 15 pixels wide: the application's
// style, but their caption may use the whole face inside the bevel.
#pragma once

#include <QProxyStyle>

// Styles such as windowsvista keep a theme's content margins clear around a
// caption (4 pixels a side), which leave a 15-pixel button 7 pixels for a
// "+" 8 pixels wide. These buttons never take the focus, so no focus frame
// needs that room. Everything else is the application's style, made anew from
// its name for these buttons.
class StepButtonStyle : public QProxyStyle {
  public:
    explicit StepButtonStyle(QObject* owner);

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};
