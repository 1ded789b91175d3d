// Merging and placing node records in the list.
#include "network/NodeList.h"

#include <algorithm>

// Counts the rows whose device type is kEndDevice by a full scan; an empty list gives 0.
int CNodeList::EndDeviceCount() const {
    return static_cast<int>(std::count_if(
        nodes_.begin(), nodes_.end(), [](const auto& n) { return n->deviceType == kEndDevice; }));
}

// The legacy flag goes unchanged to ParseNodeRecord. When the record yields no node, the list is
// not touched and -1 comes back; otherwise the parsed node is merged exactly as a node loaded from
// a file would be.
int CNodeList::Merge(std::span<const std::uint8_t> record, bool legacy,
                     const SMergeOptions& options) {
    std::optional<MeshNode> node = ParseNodeRecord(record, legacy);
    if (!node)
        return -1;
    return MergeNode(std::move(*node), options);
}

// There are three outcomes: the matching row is renewed in place, an end device with a new parent
// is moved, or the node fills the first selected row or is placed as a new row. The returned value
// is always the row the node ends up on.
int CNodeList::MergeNode(MeshNode parsed, const SMergeOptions& options) {
    auto incoming = std::make_unique<MeshNode>(std::move(parsed));
    // White comes first, so a node copied into an existing or typed-in row arrives white. Only a
    // brand-new row takes the forced colour, which is set again before Place.
    incoming->background = kColourWhite;
    // The scan stops at the first row for which SameNode holds, so later rows that describe the
    // same node are never merged.
    for (int row = 0; row < Count(); ++row) {
        MeshNode& listed = At(row);
        if (!listed.SameNode(*incoming))
            continue;
        // A matched node takes the announcement colour only on a forced merge; otherwise it goes
        // back to white.
        const std::uint32_t colour = options.forced ? options.colour : kColourWhite;
        // Routers, the coordinator and end devices that still report the same parent stay on their
        // row. An end device whose parent changed drops to the move path below.
        if (incoming->deviceType != kEndDevice || incoming->parentAddress == listed.parentAddress) {
            // A row that is neither stale nor forced is left exactly as it is. Its row still comes
            // back, so a second answer in the same discovery pass changes nothing.
            if (listed.stale || options.forced) {
                // With reparse off, only the stale flag and the colour change; the listed values
                // stay.
                if (options.reparse) {
                    // The record's values; what the list keeps beside them stays.
                    MeshNode renewed = *incoming;
                    // These four fields belong to the list and not to the record. They are
                    // selection, profile, updater choice and progress, and a rediscovered node
                    // keeps them.
                    renewed.selected = listed.selected;
                    renewed.profile = listed.profile;
                    renewed.updater = listed.updater;
                    renewed.progress = listed.progress;
                    listed = renewed;
                }
                listed.stale = false;
                listed.background = colour;
                RowChanged(row);
            }
            return row;
        }
        // An end device that now reports another parent moves.
        std::unique_ptr<MeshNode> kept = std::move(nodes_[static_cast<std::size_t>(row)]);
        // The pointer is taken out before the erase, so the same object survives the move. The
        // window sees a removal here and an insertion from Place. For example, an end device on
        // row 5 whose new parent is on row 1 is removed, then inserted at row 2.
        nodes_.erase(nodes_.begin() + row);
        if (listener_)
            listener_->RowRemoved(row);
        if (options.reparse) {
            // The same object with the record's values: a running operation may hold it.
            MeshNode renewed = *incoming;
            renewed.selected = kept->selected;
            renewed.profile = kept->profile;
            renewed.updater = kept->updater;
            renewed.progress = kept->progress;
            *kept = renewed;
        } else {
            // Without reparse, only the parent changes, because that is the field Place keys on.
            kept->parentAddress = incoming->parentAddress;
        }
        kept->stale = false;
        kept->background = colour;
        return Place(std::move(kept));
    }
    // Only the first selected row is checked. If its address text is empty, the record fills that
    // row instead of adding one.
    const int first = FirstSelected();
    if (first >= 0 && At(first).addressText.empty()) {
        MeshNode& typed = At(first);
        // The row keeps its identifier, its selection and its profile. Every other field is taken
        // from the record, including the white background, the updater and the progress.
        const std::string identifier = typed.nodeIdentifier;
        const bool selected = typed.selected;
        const std::string profile = typed.profile;
        typed = *incoming;
        typed.nodeIdentifier = identifier;
        typed.selected = selected;
        typed.profile = profile;
        RowChanged(first);
        return first;
    }
    // A node new to the list takes the colour of an announcement too.
    incoming->background = options.forced ? options.colour : kColourWhite;
    return Place(std::move(incoming));
}

// The insert row is chosen as follows. An end device goes straight under the first non-end-device
// row whose address is its parent. Failing that, it goes before the first end device that shares
// its parent, else at the end. A router or coordinator goes before the first end device that names
// it as parent, else at the end.
int CNodeList::Place(std::unique_ptr<MeshNode> node) {
    int row = Count();
    if (node->deviceType == kEndDevice) {
        int parentRow = -1;
        for (int i = 0; i < Count() && parentRow < 0; ++i)
            if (At(i).deviceType != kEndDevice && At(i).networkAddress == node->parentAddress)
                parentRow = i;
        if (parentRow >= 0) {
            // A new child lands directly under its parent, ahead of older siblings. For example,
            // with [router 0x1234 at row 0, its child at row 1], a new child goes to row 1 and the
            // old child moves to row 2.
            row = parentRow + 1;
        } else {
            for (int i = 0; i < Count(); ++i)
                if (At(i).deviceType == kEndDevice && At(i).parentAddress == node->parentAddress) {
                    row = i;
                    break;
                }
        }
    } else {
        // This gathers end devices listed before their parent: they end up below it, because the
        // parent takes the first one's row.
        for (int i = 0; i < Count(); ++i)
            if (At(i).deviceType == kEndDevice && At(i).parentAddress == node->networkAddress) {
                row = i;
                break;
            }
    }
    Insert(row, std::move(node));
    return row;
}

void CNodeList::Insert(int row, std::unique_ptr<MeshNode> node) {
    // The row must lie within 0..Count(). Insert does not check it; Place and AddNode only pass
    // values in that range.
    nodes_.insert(nodes_.begin() + row, std::move(node));
    if (listener_)
        listener_->RowInserted(row);
}

// The selection is cleared first, and the listener hears of it. Then a placeholder router row is
// appended at the end and its row is returned.
int CNodeList::AddNode() {
    ClearSelection();
    auto node = std::make_unique<MeshNode>();
    node->networkAddress = 0xFFFF;
    node->addressText = "00";
    node->parentAddress = 0;
    node->deviceType = kRouter;
    node->placeholder = true;
    node->RefreshWireOrder();
    const int row = Count();
    Insert(row, std::move(node));
    return row;
}

// An out-of-range row is ignored without notice.
void CNodeList::Remove(int row) {
    if (row < 0 || row >= Count())
        return;
    nodes_.erase(nodes_.begin() + row);
    if (listener_)
        listener_->RowRemoved(row);
}

// One ListCleared replaces per-row removals, so the window must rebuild from the list.
void CNodeList::Clear() {
    nodes_.clear();
    if (listener_)
        listener_->ListCleared();
}

// Rows outside the list, such as -1, are dropped here, so callers need not check them.
void CNodeList::RowChanged(int row) {
    if (listener_ && row >= 0 && row < Count())
        listener_->RowChanged(row);
}

// Each row is reported changed, then a single SelectionChanged follows.
void CNodeList::MarkAllStale(std::uint32_t colour) {
    for (int row = 0; row < Count(); ++row) {
        At(row).stale = true;
        At(row).selected = false;
        At(row).background = colour;
        RowChanged(row);
    }
    if (listener_)
        listener_->SelectionChanged();
}

void CNodeList::SetColour(int row, std::uint32_t colour) {
    if (row < 0 || row >= Count())
        return;
    At(row).background = colour;
    RowChanged(row);
}

// Nothing is sent when the row is out of range or already in the requested state.
void CNodeList::Select(int row, bool selected) {
    if (row < 0 || row >= Count() || At(row).selected == selected)
        return;
    At(row).selected = selected;
    if (listener_)
        listener_->SelectionChanged();
}

// Passing a row outside the list, for example -1, deselects everything.
void CNodeList::SelectOnly(int row) {
    for (int i = 0; i < Count(); ++i)
        At(i).selected = i == row;
    if (listener_)
        listener_->SelectionChanged();
}

void CNodeList::SelectAll() {
    for (auto& node : nodes_)
        node->selected = true;
    if (listener_)
        listener_->SelectionChanged();
}

// This replaces the selection with every node of that device type.
void CNodeList::SelectType(std::uint8_t type) {
    for (auto& node : nodes_)
        node->selected = node->deviceType == type;
    if (listener_)
        listener_->SelectionChanged();
}

void CNodeList::ClearSelection() {
    for (auto& node : nodes_)
        node->selected = false;
    if (listener_)
        listener_->SelectionChanged();
}

// The rows come back in ascending order; the vector is empty when nothing is selected.
std::vector<int> CNodeList::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < Count(); ++i)
        if (At(i).selected)
            rows.push_back(i);
    return rows;
}

// Returns the lowest selected row, or -1 when none is selected.
int CNodeList::FirstSelected() const {
    for (int i = 0; i < Count(); ++i)
        if (At(i).selected)
            return i;
    return -1;
}
