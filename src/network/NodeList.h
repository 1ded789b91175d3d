// The network view's node list: nodes in row order, merging of discovered records, placement
// of end devices under their parents, selection, and what changed for the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "network/MeshNode.h"

// What a change to the list means for a window that shows it row by row.
class CNodeListListener {
  public:
    virtual ~CNodeListListener() = default;
    virtual void RowInserted(int) {}
    virtual void RowRemoved(int) {}
    virtual void RowChanged(int) {}
    virtual void ListCleared() {}
    virtual void SelectionChanged() {}
};

struct SMergeOptions {
    bool forced = false;
    std::uint32_t colour = kColourWhite;
    bool reparse = true;
};

class CNodeList {
  public:
    void SetListener(CNodeListListener* listener) { listener_ = listener; }

    int Count() const { return static_cast<int>(nodes_.size()); }
    MeshNode& At(int row) { return *nodes_[static_cast<std::size_t>(row)]; }
    const MeshNode& At(int row) const { return *nodes_[static_cast<std::size_t>(row)]; }
    int EndDeviceCount() const;

    // Merges a record; returns the node's row, or -1 when the record holds no node.
    int Merge(std::span<const std::uint8_t> record, bool legacy, const SMergeOptions& options);
    // Merges a node already built (from a list file).
    int MergeNode(MeshNode node, const SMergeOptions& options);

    // "New Node...": appended with its address to be typed in.
    int AddNode();
    void Remove(int row);
    void Clear();
    void RowChanged(int row);

    // Discovery start: every node stale, nothing selected, every row coloured.
    void MarkAllStale(std::uint32_t colour);
    void SetColour(int row, std::uint32_t colour);

    // Selection.
    void Select(int row, bool selected);
    void SelectOnly(int row);
    void SelectAll();
    void SelectType(std::uint8_t type);
    void ClearSelection();
    std::vector<int> SelectedRows() const;
    int FirstSelected() const;

  private:
    int Place(std::unique_ptr<MeshNode> node);
    void Insert(int row, std::unique_ptr<MeshNode> node);

    std::vector<std::unique_ptr<MeshNode>> nodes_;
    CNodeListListener* listener_ = nullptr;
};
