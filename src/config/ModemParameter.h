// One record of a loaded descriptor (category, sub-category, parameter or one of the
// header-like lines), with its value, value state and tree item; the item colours.
#pragma once

#include <cstdint>
#include <string>

#include "common/Output.h"

// Handle of an item of the parameter tree; 0 is none.
using TreeItemId = std::uint32_t;
inline constexpr TreeItemId kNoTreeItem = 0;

inline constexpr const char* kNonAtCommand = "::";
inline constexpr const char* kPseudoCommand = "()";
inline constexpr const char* kCommandSequenceCharacter = "Command Sequence Character";

enum class RecordKind : std::uint8_t {
    Category,
    SubCategory,
    AtParameter,
    NonAtParameter,
    HardwareVersion,
    SoftwareCompatibility,
    Checksum,
    Hidden,  // a profile value for a command the descriptor lacks: written, never shown
};

enum ValueState : int {
    kValueUnchanged = 0,   // unchanged, or read and compared with the default
    kValueChanged = 1,     // changed by the user, not yet written
    kValueUncompared = 2,  // read without comparison (non-AT values, spec "N", reply "OK")
    kValueInvalid = 4,     // invalid entry or refused by the modem
};

// Item text colours, 0x00BBGGRR; kSystemTextColour is the system window text colour.
inline constexpr Colour kSystemTextColour = 0xFFFFFFFF;
inline constexpr Colour kColourGreen = RgbColour(0, 150, 0);
inline constexpr Colour kColourBlue = RgbColour(0, 0, 150);
inline constexpr Colour kColourOlive = RgbColour(150, 150, 0);
inline constexpr Colour kColourRed = RgbColour(150, 0, 0);

struct ModemParameter {
    RecordKind kind = RecordKind::AtParameter;
    std::string command;  // without "AT"; "::" non-AT; "()" pseudo; empty for lines
    std::string name;
    std::string valueSpec;     // upper case, leading blanks removed
    std::string currentValue;  // hexadecimal text for numbers; empty until read or entered
    std::string helpText;
    std::string defaultValue;  // normalised
    int valueState = kValueUnchanged;
    TreeItemId treeItem = kNoTreeItem;   // parameters
    TreeItemId groupItem = kNoTreeItem;  // categories and sub-categories
    std::uint8_t offset = 0;             // non-AT block position; 255 for AT parameters
    std::uint8_t byteCount = 0;          // non-AT size, 1 to 4
    bool global = false;                 // in the "GLOBAL" sub-category
    bool customDefault = false;          // profile line of kind D

    bool IsNonAt() const { return command == kNonAtCommand; }
    bool IsPseudo() const { return command == kPseudoCommand; }
    bool IsReadOnly() const { return valueSpec == "N"; }
};
