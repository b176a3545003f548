#include "accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char kRoleProperty[] = "halvexAccessibleRole";
constexpr char kNoticeName[] = "halvexNotice";

class RoleWidget : public QAccessibleWidget {
  public:
    RoleWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return static_cast<int>(ShownChildren().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = ShownChildren();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? static_cast<int>(ShownChildren().indexOf(child->object())) : -1;
    }

  private:
    QList<QWidget*> ShownChildren() const
    {
        QList<QWidget*> shown;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !child->isHidden()) {
                shown.append(child);
            }
        }
        return shown;
    }
};

QAccessibleInterface* RoleFactory(const QString& /*className*/, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    const QVariant role = widget ? widget->property(kRoleProperty) : QVariant();
    return role.isValid() ? new RoleWidget(widget, static_cast<QAccessible::Role>(role.toInt()))
                          : nullptr;
}

} // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    // Installed after Qt's own widget factory, so it is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(RoleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // While a screen reader listens, Qt 6.11 makes the interface of a widget
    // created under a parent at once, before it could be given its role: that
    // one goes, so that the next question reaches the factory.
    if (QAccessible::isActive()) {
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        if (made && !dynamic_cast<RoleWidget*>(made)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }
}

bool ScreenReaderListens()
{
    return QAccessible::isActive();
}

void AnnounceToScreenReaders(QWidget* parent, const QString& message)
{
    if (!ScreenReaderListens()) {
        return;
    }
    auto* notice =
        parent->findChild<QWidget*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new QWidget(parent);
        notice->setObjectName(QLatin1String(kNoticeName));
        notice->setGeometry(0, 0, 0, 0); // never seen, never in the way of a click
        SetAccessibleRole(notice, QAccessible::Notification);
        notice->show();
    }
    notice->setAccessibleName(message);
    // A screen reader speaks a notification each time it appears. Telling it so
    // costs nothing while none listens; hiding and showing the widget would.
    QAccessibleEvent appeared(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&appeared);
}
