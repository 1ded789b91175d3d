// The decimal number a text begins with (0 when it begins with something else).
#pragma once

#include <cstdint>
#include <string_view>

inline std::uint64_t LeadingNumber(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 0xFFFFFFFFu)
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}
