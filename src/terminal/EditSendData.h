// The packet composer's edit field: the edit control's own typing in text mode, the digit
// pair rules of CPacketEntry in hexadecimal mode, and the byte count label kept up to date.
#pragma once

#include <QPlainTextEdit>

#include "terminal/PacketEntry.h"

class QLabel;

class CEditSendData : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CEditSendData(QWidget* parent = nullptr);

    void SetCountLabel(QLabel* label) { countLabel_ = label; }
    bool hexMode() const { return entry_.HexMode(); }
    void SetHexMode(bool hex);
    void ClearField();
    std::vector<std::uint8_t> GetBytes() const { return entry_.GetBytes(); }
    const CPacketEntry& Entry() const { return entry_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    void Refill();
    void ShowCount();

    CPacketEntry entry_;
    QLabel* countLabel_ = nullptr;
    bool refilling_ = false;
};
