// Arbitrary bytes as a descriptor: parsed, loaded into the parameter model, labelled and decoded,
// with no crash, no read past a buffer and no non-AT size above 4.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "config/DescriptorFile.h"
#include "config/ParameterModel.h"
#include "config/ValueEntry.h"
#include "config/ValueRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::stringbuf buffer(text);
    SDescriptorContent content;
    // Any result other than the three accepted below aborts, so records from a parse that ends on
    // a byte count or an empty type number are still checked and loaded.
    const int result = ParseDescriptor(&buffer, {{"DL", "1234"}, {"()", "x"}}, content);
    if (result != kLoadOk && result != kLoadByteCountOutOfRange && result != kLoadEmptyTypeNumber)
        std::abort();
    for (const SParsedRecord& r : content.records) {
        const ModemParameter& p = r.parameter;
        if (p.IsNonAt() && p.byteCount > 4)
            std::abort();
        // Each default is validated with the last argument both true and false, then range text
        // and choices are built from the fuzzed spec.
        ValidateEntry(p.valueSpec, p.command, p.defaultValue, true);
        ValidateEntry(p.valueSpec, p.command, p.defaultValue, false);
        RangeText(p.valueSpec, false);
        ChoiceItems(p.valueSpec);
    }

    CParameterModel model;
    model.Load(content);
    model.SetHexDisplay(false);
    model.ShowDefaults();
    // The last 16 bytes, or all of them when there are fewer, feed the non-AT block: with size 40
    // these are bytes 24 to 39.
    const std::size_t tail = size < 16 ? size : 16;
    model.ApplyNonAtBlock(std::span<const std::uint8_t>(data + size - tail, tail));
    std::vector<_ModemCommand> list = model.BuildReadList();
    for (_ModemCommand& entry : list)
        entry.value = entry.command;
    model.ApplyReadReplies(list);
    model.SetHexDisplay(true);
    for (const STreeItem& item : model.Tree().Items())
        if (item.record >= model.Parameters().size())
            std::abort();
    return 0;
}
