// The set-string dialog ("Set String" / "Set Hex String"): a view over CSetStringEntry with
// its hexadecimal edit and the "OK", "Cancel" and "Clear" buttons.
#pragma once

#include <QDialog>
#include <string>

#include "config/SetStringEntry.h"

class CEditHex;
class QPushButton;

class CSetStringDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CSetStringDlg(CSetStringEntry entry, QWidget* parent = nullptr);

    const CSetStringEntry& Entry() const { return entry_; }
    // The value OK hands to the parameter.
    std::string Result() const { return entry_.Result(); }

    CEditHex* Edit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* ClearButton() const { return clear_; }

  private:
    void TextChanged();

    CSetStringEntry entry_;
    CEditHex* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* clear_ = nullptr;
};
