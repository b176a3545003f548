// The multiples window: one fixed sheet, owned by the main window.
#pragma once

#include <QWidget>

class QTableWidget;

class Form2 : public QWidget {
    Q_OBJECT

  public:
    // A window of its own that stays in front of `owner` and goes when closed.
    explicit Form2(QWidget* owner);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QTableWidget* OLE1 = nullptr;
};
