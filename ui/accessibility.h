// What a screen reader learns beyond what Qt's widgets tell it by themselves.
#pragma once

#include <QAccessible>

class QString;
class QWidget;

// Gives the widget the role a screen reader announces in place of its class's,
// and leaves its hidden children out of the accessible tree: what is never
// shown is never read either. An interface that Qt made for the widget before,
// while a screen reader listened, is replaced. The first call also gives every
// text box made from then on an interface whose text a screen reader reads
// whole (Qt 6.4's loses the last character to Orca).
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// Whether any assistive technology takes Qt's accessibility events: until one
// does, an announcement is neither built nor sent.
bool ScreenReaderListens();

// Tells a screen reader what a command changed, which it speaks wherever the
// focus is: from Qt 6.8 on as Qt's announcement from `parent` (on Windows a
// UI Automation notification), before it as a notification among the children
// of `parent`, which takes no room on screen. Nothing happens while no screen
// reader listens.
void AnnounceToScreenReaders(QWidget* parent, const QString& message);
