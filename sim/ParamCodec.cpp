// Conversions between parameter values and their AT-text and API-byte forms.
#include "sim/ParamCodec.h"

#include <cctype>

#include "common/Text.h"

// Numbers are checked by value, text and byte strings by length; for CH (0x0B to 0x1A) 0x0C passes
// and 0x1B fails.
bool InRange(const SParamDef& def, const SParamValue& value) {
    if (def.kind == ParamKind::Number)
        return value.number >= def.min && value.number <= def.max;
    return value.bytes.size() >= def.min && value.bytes.size() <= def.max;
}

std::string FormatAtValue(const SParamDef& def, const SParamValue& value) {
    switch (def.kind) {
        case ParamKind::Number:
            // Upper-case hexadecimal without leading zeros: 1000 gives "3E8", and zero gives "0".
            return Format("%llX", static_cast<unsigned long long>(value.number));
        case ParamKind::Text:
            return value.bytes;
        case ParamKind::Bytes: {
            std::string out;
            // Two hex digits per byte, so the bytes 0x0A 0x1B give "0A1B"; an empty byte string
            // gives empty text.
            for (char c : value.bytes)
                out += Format("%02X", static_cast<unsigned char>(c));
            return out;
        }
    }
    return {};
}

bool ParseAtValue(const SParamDef& def, std::string_view text, SParamValue& value) {
    // Parsing goes into a fresh value so that the caller's value is left untouched whenever false
    // is returned.
    SParamValue parsed;
    switch (def.kind) {
        case ParamKind::Number: {
            // Leading zeros are fine; more than 64 significant bits are not.
            while (text.size() > 1 && text.front() == '0')
                text.remove_prefix(1);
            // The strip keeps one character, so "000" becomes "0" and "0003E8" becomes "3E8",
            // which parses to 1000; more than 16 significant digits would not fit 64 bits.
            if (text.empty() || text.size() > 16)
                return false;
            for (char c : text) {
                int d = HexDigitValue(c);
                if (d < 0)
                    return false;
                parsed.number = parsed.number << 4 | static_cast<unsigned>(d);
            }
            break;
        }
        case ParamKind::Text:
            parsed.bytes = std::string(text);
            break;
        case ParamKind::Bytes: {
            std::string digits(text);
            // An odd digit count gets a leading zero: "A1B" becomes "0A1B", the bytes 0x0A 0x1B.
            if (digits.size() % 2)
                digits.insert(digits.begin(), '0');
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                int hi = HexDigitValue(digits[i]);
                int lo = HexDigitValue(digits[i + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                parsed.bytes += static_cast<char>(hi << 4 | lo);
            }
            break;
        }
    }
    // Well-formed text can still fail here, as a 21-character NI would against its limit of 20.
    if (!InRange(def, parsed))
        return false;
    value = parsed;
    return true;
}

std::vector<std::uint8_t> EncodeApiValue(const SParamDef& def, const SParamValue& value) {
    if (def.kind != ParamKind::Number)
        return {value.bytes.begin(), value.bytes.end()};
    std::vector<std::uint8_t> out;
    std::uint64_t n = value.number;
    // A do-while so that zero still yields one byte; 1000 encodes as 03 E8, most significant byte
    // first.
    do {
        out.insert(out.begin(), static_cast<std::uint8_t>(n & 0xFF));
        n >>= 8;
    } while (n);
    return out;
}

bool DecodeApiValue(const SParamDef& def, const std::vector<std::uint8_t>& bytes,
                    SParamValue& value) {
    SParamValue decoded;
    if (def.kind == ParamKind::Number) {
        std::size_t first = 0;
        // Leading zero bytes are skipped but the last byte is kept, so 00 00 decodes to 0 and 00
        // 03 E8 to 1000; more than eight significant bytes cannot fit 64 bits.
        while (first + 1 < bytes.size() && bytes[first] == 0)
            ++first;
        if (bytes.empty() || bytes.size() - first > 8)
            return false;
        for (std::size_t i = first; i < bytes.size(); ++i)
            decoded.number = decoded.number << 8 | bytes[i];
    } else {
        decoded.bytes.assign(bytes.begin(), bytes.end());
    }
    if (!InRange(def, decoded))
        return false;
    value = decoded;
    return true;
}
