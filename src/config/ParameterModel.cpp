// Parameter records, tree labels and colours.
#include "config/ParameterModel.h"

#include "common/Text.h"
#include "config/ConfigView.h"
#include "config/ValueEntry.h"

void CParameterModel::SetView(CConfigView* view) {
    view_ = view;
    tree_.SetView(view);
}

// Both directions must agree: the item points at an in-range record and that record names the item
// back, which rejects group items, whose records have no treeItem.
const ModemParameter* CParameterModel::ParameterOfItem(TreeItemId id) const {
    const STreeItem* item = tree_.Item(id);
    if (!item || item->record >= parameters_.size())
        return nullptr;
    const ModemParameter& p = parameters_[item->record];
    return p.treeItem == id ? &p : nullptr;
}

// Keyed by command, so when two records share a command the later value wins.
CarriedValues CParameterModel::SaveCurrentValues() const {
    CarriedValues saved;
    for (const ModemParameter& p : parameters_)
        if (!p.currentValue.empty() && !p.IsReadOnly() && !p.IsNonAt())
            saved[p.command] = p.currentValue;
    return saved;
}

// Clear empties the tree first, so item ids restart at 1 for the new content.
void CParameterModel::Load(const SDescriptorContent& content) {
    Clear();
    header_ = content.header;
    hardwareVersion_ = content.hardwareVersion;
    softwareCompatibility_ = content.softwareCompatibility;
    checksum_ = content.checksum;
    nonAtCount_ = content.nonAtCount;
    // A parameter hangs under the open sub-category, else under the category, else at the root,
    // since an unknown parent places an item at the root.
    TreeItemId category = kNoTreeItem;
    TreeItemId subCategory = kNoTreeItem;
    for (const SParsedRecord& record : content.records) {
        const std::size_t index = parameters_.size();
        ModemParameter p = record.parameter;
        if (record.named) {
            switch (p.kind) {
                case RecordKind::Category:
                    category = p.groupItem =
                        tree_.Insert(kNoTreeItem, p.name, TreeImage::Group, index);
                    // A new category closes the previous sub-category, so its parameters do not
                    // land in the old one.
                    subCategory = kNoTreeItem;
                    break;
                case RecordKind::SubCategory:
                    subCategory = p.groupItem =
                        tree_.Insert(category, p.name, TreeImage::Group, index);
                    break;
                case RecordKind::AtParameter:
                case RecordKind::NonAtParameter:
                    p.treeItem =
                        tree_.Insert(subCategory ? subCategory : category,
                                     ParameterLabel(p, hexDisplay_), TreeImage::Parameter, index);
                    // A value present at load was carried over from the previous descriptor and is
                    // marked olive like an unwritten change.
                    if (!p.currentValue.empty())
                        tree_.SetColour(p.treeItem, kColourOlive);
                    break;
                default:
                    break;
            }
        }
        // Every record is stored, named or not, so record indexes follow the content's order and
        // each item's record index stays valid.
        parameters_.push_back(std::move(p));
    }
    RefreshLabels(false);
}

void CParameterModel::Clear() {
    header_ = DescriptorHeader{};
    parameters_.clear();
    hardwareVersion_ = SDescriptorLine{};
    softwareCompatibility_ = SDescriptorLine{};
    checksum_ = SChecksumSettings{};
    nonAtCount_ = 0;
    writeList_.clear();
    ++generation_;
    tree_.Clear();
}

void CParameterModel::SetHexDisplay(bool hex) {
    hexDisplay_ = hex;
    RefreshLabels(false);
}

// The write list is rebuilt on every relabel, so callers that change values through Parameters()
// must call this for WriteList to follow.
void CParameterModel::RefreshLabels(bool resetColours) {
    for (const ModemParameter& p : parameters_)
        if (p.treeItem != kNoTreeItem)
            tree_.SetLabel(p.treeItem, ParameterLabel(p, hexDisplay_));
    writeList_ = BuildWriteList(parameters_);
    if (resetColours)
        tree_.SetAllColours(kSystemTextColour);
}

// Parameters colour their item and groups their group item; a record with neither passes
// kNoTreeItem, which the tree ignores.
void CParameterModel::SetColour(std::size_t index, Colour colour) {
    if (index >= parameters_.size())
        return;
    const ModemParameter& p = parameters_[index];
    tree_.SetColour(p.treeItem != kNoTreeItem ? p.treeItem : p.groupItem, colour);
}

Colour CParameterModel::ColourOf(std::size_t index) const {
    if (index >= parameters_.size())
        return kSystemTextColour;
    const ModemParameter& p = parameters_[index];
    return tree_.ColourOf(p.treeItem != kNoTreeItem ? p.treeItem : p.groupItem);
}

bool CParameterModel::HasValuesToWrite() const {
    for (const ModemParameter& p : parameters_) {
        // Hidden profile records count: a configuration run must write them.
        const bool listed = p.treeItem != kNoTreeItem || p.kind == RecordKind::Hidden;
        // Unlike the write list, a record must also have an item or be hidden, so unnamed records
        // holding a value do not count.
        if (listed && !p.command.empty() && !p.IsNonAt() && !p.IsPseudo() && !p.IsReadOnly() &&
            !p.currentValue.empty())
            return true;
    }
    return false;
}

void CParameterModel::ApplyReadReply(std::size_t index, const std::string& reply) {
    if (index >= parameters_.size())
        return;
    ModemParameter& p = parameters_[index];
    // Group records hold no value; a read only resets their colour.
    if (p.kind == RecordKind::Category || p.kind == RecordKind::SubCategory) {
        SetColour(index, kSystemTextColour);
        return;
    }
    // "()" is never read; header-like lines have nothing to read.
    if (p.command.empty() || p.IsPseudo() || p.IsNonAt())
        return;
    if (reply.empty()) {
        // No reply is no value: not shown as read.
        p.currentValue.clear();
        p.valueState = kValueUnchanged;
        SetColour(index, kSystemTextColour);
        return;
    }
    // The reply is stored and then judged: "ERROR" is invalid and red, an "N" value stays
    // uncompared in the default colour, "OK" leaves no value, and any other reply is compared with
    // the default, so default "3" with reply "3" is green and reply "5" blue.
    p.currentValue = reply;
    p.valueState = kValueUncompared;
    if (reply == "ERROR") {
        p.valueState = kValueInvalid;
        SetColour(index, kColourRed);
    } else if (p.IsReadOnly()) {
        SetColour(index, kSystemTextColour);
    } else if (reply != "OK") {
        p.valueState = kValueUnchanged;
        SetColour(index, reply == p.defaultValue ? kColourGreen : kColourBlue);
    } else {
        p.currentValue.clear();
        SetColour(index, kSystemTextColour);
    }
}

void CParameterModel::ApplyReadReplies(const std::vector<_ModemCommand>& list) {
    for (const _ModemCommand& entry : list)
        ApplyReadReply(entry.parameterIndex, entry.value);
    RefreshLabels(false);
}

void CParameterModel::ApplyNonAtBlock(std::span<const std::uint8_t> block) {
    // A parameter is decoded once: one with a byte count of 0 takes no bytes, so the next one
    // at the same offset is looked for instead of it again.
    std::vector<bool> decoded(parameters_.size(), false);
    std::size_t position = 0;
    // Each pass looks for an undecoded "::" record at the current position; a gap in the offsets
    // stops decoding and leaves later bytes unread.
    while (position < block.size()) {
        ModemParameter* found = nullptr;
        std::size_t index = 0;
        for (; index < parameters_.size(); ++index) {
            ModemParameter& p = parameters_[index];
            if (!decoded[index] && p.IsNonAt() && p.offset == position) {
                found = &p;
                break;
            }
        }
        if (!found)
            break;
        const std::size_t count = found->byteCount;
        // A size above 4 or one running past the block ends the walk; position is below the block
        // size here, so the subtraction cannot wrap.
        if (count > 4 || count > block.size() - position)
            break;
        decoded[index] = true;
        // Little-endian: bytes 0x34 0x12 give 0x1234, stored as the text "1234".
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value |= static_cast<std::uint32_t>(block[position + i]) << (8 * i);
        found->currentValue = Format("%X", static_cast<unsigned>(value));
        found->valueState = kValueUncompared;
        // Compared as text with the normalised default; read-only values keep the system colour.
        Colour colour = found->currentValue == found->defaultValue ? kColourGreen : kColourBlue;
        if (found->IsReadOnly())
            colour = kSystemTextColour;
        SetColour(index, colour);
        position += count;
    }
    RefreshLabels(false);
}

void CParameterModel::ClearParameters() {
    for (ModemParameter& p : parameters_) {
        p.valueState = kValueUnchanged;
        p.currentValue.clear();
    }
    // Editors are hidden first; the relabel then resets every item's colour, group items included.
    if (view_)
        view_->EditorsHidden();
    RefreshLabels(true);
}

void CParameterModel::ShowDefaults() {
    if (view_)
        view_->EditorsHidden();
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        ModemParameter& p = parameters_[i];
        if (p.treeItem != kNoTreeItem && !p.IsReadOnly() && !p.defaultValue.empty()) {
            p.currentValue = p.defaultValue;
            p.valueState = kValueChanged;
            SetColour(i, kColourOlive);
        } else if (ColourOf(i) == kColourOlive) {
            SetColour(i, kSystemTextColour);
        }
    }
    RefreshLabels(false);
}
