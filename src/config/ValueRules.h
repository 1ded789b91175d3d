// The value spec of a parameter: its type letter and fields ("C;OFF;ON", "E;0-0x7FFF",
// "S;1;20;ASCII;", "B;0", "N"), the editor it calls for and the kind its value travels as.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modem/ApiFrameCodec.h"

enum class SpecType { Unknown, ReadOnly, Choice, Range, String, Button };

// Which editor the window shows for a selected parameter.
enum class EditorKind { None, ChoiceList, ValueEdit, SetButton };

// What pressing the button beside a "S" or "B" parameter does.
enum class ButtonAction { SetString, AccessPointScan, FunctionMessage };

// Command-list kinds: how a value travels.
enum CommandKind : int { kKindNumber = 0, kKindAscii = 1, kKindHex = 2 };

SpecType TypeOfSpec(std::string_view valueSpec);
EditorKind EditorForSpec(std::string_view valueSpec);

// The items of a "C" value spec, in order (empty items in the middle keep their place).
std::vector<std::string> ChoiceItems(std::string_view valueSpec);

// The bounds of a range value spec, read as the value check reads them: hexadecimal, "0x" and a
// trailing "H" allowed. Without "-" the high bound is 0.
struct SRange {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};
SRange ParseRange(std::string_view valueSpec);

// The range text of an "E" value spec for the help pane, in the display base, with its note.
std::string RangeText(std::string_view valueSpec, bool hexDisplay);

// The fields of an "S" value spec: decimal lengths, the kind ("ASCII", "HEX") and the value that is
// always accepted.
struct SStringSpec {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::string kind;
    std::string special;
    bool IsHex() const { return kind == "HEX"; }
    bool IsAscii() const { return kind == "ASCII"; }
};
SStringSpec ParseStringSpec(std::string_view valueSpec);

// 2 for an "S" value spec containing "HEX", 1 for one containing "ASCII", else 0.
int KindOfSpec(std::string_view valueSpec);
ValueFormat FormatOfKind(int kind);

// "Scan" for a "B" value spec whose third character is "0", otherwise "Set".
std::string SetButtonCaption(std::string_view valueSpec);
ButtonAction ButtonActionForSpec(std::string_view valueSpec);
