// The API transmit frame panel: destination address (16 or 64 bits) and data of the
// transmit request the range test sends in API mode.
#pragma once

#include <QWidget>

#include "rangetest/ApiTxFrame.h"

class QLabel;
class QLineEdit;
class QRadioButton;

class CDialogSetupAPITxFrame : public QWidget {
    Q_OBJECT

  public:
    explicit CDialogSetupAPITxFrame(QWidget* parent = nullptr);

    SApiTxFrame BuildFrame() const;

    QRadioButton* Address16() const { return address16_; }
    QRadioButton* Address64() const { return address64_; }
    QLineEdit* AddressField() const { return address_; }
    QLineEdit* DataField() const { return data_; }
    QLabel* CountLabel() const { return count_; }

  private:
    void AddressWidthChosen();

    QRadioButton* address16_ = nullptr;
    QRadioButton* address64_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* data_ = nullptr;
    QLabel* count_ = nullptr;
};
