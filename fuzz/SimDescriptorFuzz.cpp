// Arbitrary bytes as a descriptor read by the simulated modem: no crash, no read past a buffer,
// one entry per command, and string defaults that are empty or fit their own lengths.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/DescriptorParams.h"
#include "sim/ParamCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<SSimDescriptor> descriptor = ReadSimDescriptor(text);
    if (!descriptor)
        return 0;
    if (descriptor->configBlock.size() > 0xFFFF)
        std::abort();
    for (std::size_t i = 0; i < descriptor->params.size(); ++i) {
        const SParamDef& def = descriptor->params[i];
        if (def.name.empty() || FindParam(descriptor->params, def.name) != &def)
            std::abort();
        // A string's default is empty (not set) or fits its lengths and reads back.
        if (def.kind == ParamKind::Number || def.defaultValue.bytes.empty())
            continue;
        SParamValue back;
        if (!InRange(def, def.defaultValue) ||
            !ParseAtValue(def, FormatAtValue(def, def.defaultValue), back) ||
            back != def.defaultValue)
            std::abort();
    }
    return 0;
}
