// A tree control that draws every item in its own text colour and weight, with the group and
// parameter images, filled from the parameter tree of the Modem Configuration tab.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <unordered_map>

#include "config/ParameterTree.h"

class CTreeCtrlEx : public QTreeWidget {
    Q_OBJECT

  public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);

    // Empties the control together with its colour and font records.
    void DeleteAllItems();
    // Adds an item under its parent (added before) or at the root.
    void AddItem(const STreeItem& item);
    // Takes an item's label, colour and weight again.
    void UpdateItem(const STreeItem& item);
    // Replaces the whole content.
    void Fill(const CParameterTree& tree);

    // 0x00BBGGRR; kSystemTextColour draws in the window text colour. Keeps the item's font.
    void SetItemColor(TreeItemId id, Colour colour);
    Colour ItemColor(TreeItemId id) const;
    // Weight 700 when set; keeps the item's colour.
    void SetItemBold(TreeItemId id, bool bold);
    bool ItemBold(TreeItemId id) const;

    // The item's label as a tool tip from now on.
    void EnableToolTips();

    QTreeWidgetItem* Item(TreeItemId id) const;
    TreeItemId ItemId(const QTreeWidgetItem* item) const;
    TreeItemId SelectedItemId() const;
    void SelectItem(TreeItemId id);

    // The rectangle of an item's text in viewport coordinates; empty while the item is not
    // laid out (a collapsed parent).
    QRect ItemTextRect(TreeItemId id) const;

    // The image list: none (0), group (1), parameter (2), each 16 x 13.
    static QIcon Image(int index);

  signals:
    // Items moved on the screen: scrolled, resized, expanded or collapsed.
    void itemsMoved();

  protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct SColorFont {
        Colour colour = kSystemTextColour;
        bool bold = false;
    };
    void Draw(QTreeWidgetItem* item, const SColorFont& style);

    std::unordered_map<TreeItemId, QTreeWidgetItem*> items_;
    std::unordered_map<TreeItemId, SColorFont> styles_;
    bool toolTips_ = false;
};
