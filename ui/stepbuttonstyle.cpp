/*
 * Draws a push button in two steps, bevel then caption, so that the caption gets this class's
 * contents rectangle; everything else goes to the base style.
 */
#include "stepbuttonstyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

// QProxyStyle owns and deletes its base, so it gets a new style object, not the application's own.
StepButtonStyle::StepButtonStyle(QObject* owner)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
    // QWidget::setStyle takes no ownership; the owner deletes this style.
    setParent(owner);
}

QRect StepButtonStyle::subElementRect(SubElement element, const QStyleOption* option,
                                      const QWidget* widget) const
{
    if (element != SE_PushButtonContents) {
        return QProxyStyle::subElementRect(element, option, widget);
    }
    const int bevel = pixelMetric(PM_DefaultFrameWidth, option, widget);
    // With a frame width of 2, a 15-pixel button leaves 15 - 2 - 2 = 11 pixels.
    return option->rect.marginsRemoved(QMargins(bevel, bevel, bevel, bevel));
}

// The base style draws a button's caption where its own subElementRect puts
// it, not where this one does: the caption is drawn here.
void StepButtonStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // This call and the label's re-enter this method once, then pass to the base style.
    drawControl(CE_PushButtonBevel, button, painter, widget);
    QStyleOptionButton caption = *button;
    caption.rect = subElementRect(SE_PushButtonContents, button, widget);
    drawControl(CE_PushButtonLabel, &caption, painter, widget);
}
