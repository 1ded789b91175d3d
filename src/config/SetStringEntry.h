// The logic of the set-string dialog ("Set String" / "Set Hex String"): the OK rule, the
// hexadecimal edit's character filter and the value it hands back.
#pragma once

#include <string>
#include <string_view>

#include "config/ValueRules.h"

class CSetStringEntry {
  public:
    CSetStringEntry(std::string_view valueSpec, std::string currentValue);

    std::string Title() const { return spec_.IsHex() ? "Set Hex String" : "Set String"; }
    // Hexadecimal strings are typed in upper case; other strings keep their case.
    bool UpperCaseInput() const { return spec_.IsHex(); }
    const SStringSpec& Spec() const { return spec_; }

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    // "Clear".
    void Clear() { text_.clear(); }

    // Whether a typed character goes into the edit: in hexadecimal mode only hexadecimal
    // characters and control characters (backspace, paste and the like).
    bool AcceptTypedCharacter(char c) const;

    // OK: an empty text, a length within min and max, or the special value; in hexadecimal
    // mode never while the text holds a character that is not hexadecimal.
    bool OkEnabled() const;

    // The value OK hands to the parameter: a hexadecimal string in upper case, made even when
    // its length is odd (a leading "0" dropped when it has one and more than one character,
    // else "0" put in front).
    std::string Result() const;

  private:
    SStringSpec spec_;
    std::string text_;
};
