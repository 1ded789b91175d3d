// The loaded descriptor as the tab holds it: header, parameter records with values and states,
// the extra lines, and the tree with labels and colours in either display base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/DescriptorFile.h"
#include "config/ModemCommand.h"
#include "config/ParameterTree.h"

class CConfigView;

class CParameterModel {
  public:
    void SetView(CConfigView* view);

    const DescriptorHeader& Header() const { return header_; }
    const std::vector<ModemParameter>& Parameters() const { return parameters_; }
    // For the operations that change values (read, write, profiles); they refresh the labels.
    std::vector<ModemParameter>& Parameters() { return parameters_; }
    const SDescriptorLine& HardwareVersionLine() const { return hardwareVersion_; }
    const SDescriptorLine& SoftwareCompatibilityLine() const { return softwareCompatibility_; }
    const SChecksumSettings& Checksum() const { return checksum_; }
    int NonAtCount() const { return nonAtCount_; }
    const CParameterTree& Tree() const { return tree_; }
    // Changes whenever the records and the tree are replaced, so that holders of an item
    // or record index can tell it went stale.
    std::uint64_t Generation() const { return generation_; }
    // The record of a parameter item, or nullptr (group items, unknown ids).
    const ModemParameter* ParameterOfItem(TreeItemId id) const;

    // Current values to carry over to the next descriptor: by command, for records with a
    // value whose spec is not "N" and whose command is not "::".
    CarriedValues SaveCurrentValues() const;
    // Replaces records and tree with the content: groups and named parameters get items
    // (olive when a value was carried over), then the labels are refreshed.
    void Load(const SDescriptorContent& content);
    // No descriptor: empty header, list and tree.
    void Clear();

    // "Show Hexadecimal": hexadecimal display when set. Relabels.
    bool HexDisplay() const { return hexDisplay_; }
    void SetHexDisplay(bool hex);

    // Rewrites every parameter label from the current values and rebuilds the write list;
    // with resetColours every item gets the default colour.
    void RefreshLabels(bool resetColours);
    void SetColour(std::size_t index, Colour colour);
    Colour ColourOf(std::size_t index) const;

    std::vector<_ModemCommand> BuildReadList() const { return ::BuildReadList(parameters_); }
    const std::vector<_ModemCommand>& WriteList() const { return writeList_; }
    // True when some parameter has a value to write (a shown AT parameter, not "N").
    bool HasValuesToWrite() const;

    // Colouring after a read, for one record and its reply.
    void ApplyReadReply(std::size_t index, const std::string& reply);
    // The same for every entry of a read list; labels refreshed.
    void ApplyReadReplies(const std::vector<_ModemCommand>& list);
    // Decodes the non-AT block into the "::" parameters (little-endian, by offset); bytes
    // beyond the block are never read. Labels refreshed.
    void ApplyNonAtBlock(std::span<const std::uint8_t> block);

    // "Clear Parameters": no values, state 0, default colours.
    void ClearParameters();
    // "Show Defaults": defaults become values (olive) where there is one.
    void ShowDefaults();

  private:
    DescriptorHeader header_;
    std::vector<ModemParameter> parameters_;
    SDescriptorLine hardwareVersion_;
    SDescriptorLine softwareCompatibility_;
    SChecksumSettings checksum_;
    int nonAtCount_ = 0;
    CParameterTree tree_;
    bool hexDisplay_ = true;
    std::uint64_t generation_ = 0;
    std::vector<_ModemCommand> writeList_;
    CConfigView* view_ = nullptr;
};
