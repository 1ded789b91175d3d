// Test case names from descriptions.
#include "support/CaseName.h"

#include <cctype>

std::string CaseName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            // Only a separator that follows a kept character opens a gap, and '_' is added only
            // before the next kept character, so " 8N1, even " gives "8N1_even".
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? "Empty" : name;
}
