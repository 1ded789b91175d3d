// Arbitrary byte streams into the API frame reader, with a buffer size taken from the input:
// no write past the buffer, and every frame reported is whole and fits it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modem/ApiFrameCodec.h"
#include "modem/ApiFrameReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t capacity = data[0];
    const bool escaping = data[1] & 1;
    // Exactly the capacity: the sanitizer catches any write past it.
    std::vector<std::uint8_t> buffer(capacity);
    CApiFrameReader reader(buffer, escaping);
    for (std::size_t i = 2; i < size; ++i) {
        if (!reader.Feed(data[i]))
            continue;
        const std::size_t n = reader.DataLength();
        if (n + 3 > capacity || buffer[0] != kApiDelimiter)
            std::abort();
        if (((buffer[1] << 8) | buffer[2]) != static_cast<int>(n))
            std::abort();
    }
    return 0;
}
