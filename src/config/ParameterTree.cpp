// Parameter tree items.
#include "config/ParameterTree.h"

#include "config/ConfigView.h"

// Emptying the list restarts ids at 1, since each id is the item's position plus one.
void CParameterTree::Clear() {
    items_.clear();
    if (view_)
        view_->TreeReset();
}

TreeItemId CParameterTree::Insert(TreeItemId parent, std::string label, TreeImage image,
                                  std::size_t record) {
    STreeItem item;
    // Ids are list position plus one, so 0 stays free for none; the third item gets id 3 and lives
    // at items_[2].
    item.id = static_cast<TreeItemId>(items_.size() + 1);
    // An unknown parent, kNoTreeItem included, puts the item at the root.
    item.parent = Item(parent) ? parent : kNoTreeItem;
    item.label = std::move(label);
    item.image = image;
    item.record = record;
    items_.push_back(std::move(item));
    if (view_)
        view_->TreeItemAdded(items_.back().id);
    return items_.back().id;
}

const STreeItem* CParameterTree::Item(TreeItemId id) const {
    // Ids of 0 or above the item count are rejected.
    if (id == kNoTreeItem || id > items_.size())
        return nullptr;
    return &items_[id - 1];
}

STreeItem* CParameterTree::Find(TreeItemId id) {
    if (id == kNoTreeItem || id > items_.size())
        return nullptr;
    return &items_[id - 1];
}

// A linear scan over all items; Children(kNoTreeItem) gives the root items in insertion order.
std::vector<TreeItemId> CParameterTree::Children(TreeItemId parent) const {
    std::vector<TreeItemId> children;
    for (const STreeItem& item : items_)
        if (item.parent == parent)
            children.push_back(item.id);
    return children;
}

void CParameterTree::SetLabel(TreeItemId id, const std::string& label) {
    STreeItem* item = Find(id);
    // Setters tell the view nothing when the value is unchanged, so a full relabel only redraws
    // items whose text differs.
    if (!item || item->label == label)
        return;
    item->label = label;
    Changed(id);
}

void CParameterTree::SetColour(TreeItemId id, Colour colour) {
    STreeItem* item = Find(id);
    if (!item || item->colour == colour)
        return;
    item->colour = colour;
    Changed(id);
}

void CParameterTree::SetBold(TreeItemId id, bool bold) {
    STreeItem* item = Find(id);
    if (!item || item->bold == bold)
        return;
    item->bold = bold;
    Changed(id);
}

Colour CParameterTree::ColourOf(TreeItemId id) const {
    const STreeItem* item = Item(id);
    return item ? item->colour : kSystemTextColour;
}

void CParameterTree::SetAllColours(Colour colour) {
    // Goes through SetColour, so only items whose colour differs are reported.
    for (STreeItem& item : items_)
        SetColour(item.id, colour);
}

void CParameterTree::Changed(TreeItemId id) {
    if (view_)
        view_->TreeItemChanged(id);
}
