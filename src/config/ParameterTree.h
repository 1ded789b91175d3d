// The parameter tree without a control: items with parent, label, image, text colour and
// font, kept by the logic and drawn by the window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/ModemParameter.h"

class CConfigView;

enum class TreeImage : int { Group = 1, Parameter = 2 };

struct STreeItem {
    TreeItemId id = kNoTreeItem;
    TreeItemId parent = kNoTreeItem;  // kNoTreeItem: at the root
    std::string label;
    TreeImage image = TreeImage::Parameter;
    std::size_t record = 0;  // index of its record in the parameter list
    Colour colour = kSystemTextColour;
    bool bold = false;
};

class CParameterTree {
  public:
    void SetView(CConfigView* view) { view_ = view; }

    void Clear();
    TreeItemId Insert(TreeItemId parent, std::string label, TreeImage image, std::size_t record);

    // nullptr for an unknown id.
    const STreeItem* Item(TreeItemId id) const;
    const std::vector<STreeItem>& Items() const { return items_; }
    std::vector<TreeItemId> Children(TreeItemId parent) const;

    void SetLabel(TreeItemId id, const std::string& label);
    // Keeps the item's font.
    void SetColour(TreeItemId id, Colour colour);
    void SetBold(TreeItemId id, bool bold);
    Colour ColourOf(TreeItemId id) const;
    void SetAllColours(Colour colour);

  private:
    STreeItem* Find(TreeItemId id);
    void Changed(TreeItemId id);

    std::vector<STreeItem> items_;  // item id n is items_[n - 1]
    CConfigView* view_ = nullptr;
};
