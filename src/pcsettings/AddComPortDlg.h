// The "User Com Ports" page of the PC Settings tab: an edit, a list box, "Add" and "Delete".
#pragma once

#include <QWidget>

class CComPortSetup;
class QLineEdit;
class QListWidget;
class QPushButton;

class CAddComPortDlg : public QWidget {
    Q_OBJECT

  public:
    explicit CAddComPortDlg(CComPortSetup& setup, QWidget* parent = nullptr);

    // Draws the list box, its selection and the "Delete" button from the logic.
    void Redraw();

  private:
    void OnAdd();

    CComPortSetup& setup_;
    QLineEdit* name_;
    QListWidget* list_;
    QPushButton* add_;
    QPushButton* delete_;
};
