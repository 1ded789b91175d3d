// The rules of the value edit: which characters it takes, whether an entry fits the value
// value spec, and how values turn into edit texts and label parts in either display base.
#pragma once

#include <string>
#include <string_view>

struct ModemParameter;

// Character rule of the value edit: after removing 0-9 (and A-F in hexadecimal display)
// nothing may remain; the "Command Sequence Character" takes anything in decimal display.
bool AcceptNumberText(std::string_view text, bool hexDisplay, std::string_view parameterName);

// True when the (upper-cased) entry fits the value spec: empty, or within the range
// of a range value spec, or meeting the length, character and special rules of a string value spec.
bool ValidateEntry(std::string_view valueSpec, std::string_view command, std::string_view text,
                   bool hexDisplay);

// The stored value (hexadecimal text) for an entry typed in decimal display: a decimal
// number, or one character's code for the "Command Sequence Character".
std::string DecimalEntryToValue(std::string_view text, bool commandSequenceCharacter);

// The value edit's text for a stored value: as stored in hexadecimal display; in decimal
// display the number in decimal, or the character itself for the command "CC".
std::string ValueToEditText(std::string_view value, bool hexDisplay, std::string_view command);

// The value edit's text after "Show Hexadecimal" changed to the given base.
std::string ConvertEditText(std::string_view text, bool toHex);

// The "(value) " part of a tree label; empty without a current value.
std::string LabelValuePart(const ModemParameter& parameter, bool hexDisplay);

// The whole tree label of a parameter item.
std::string ParameterLabel(const ModemParameter& parameter, bool hexDisplay);
