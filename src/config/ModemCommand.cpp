// Command lists.
#include "config/ModemCommand.h"

#include "config/ValueRules.h"

namespace {

// The record's index travels with the entry so replies can be put back on it; the kind comes from
// the value spec.
_ModemCommand EntryFor(const ModemParameter& p, std::size_t index, std::string value) {
    return {p.command, std::move(value), KindOfSpec(p.valueSpec), index, p.customDefault};
}

}  // namespace

ValueFormat _ModemCommand::Format() const {
    return FormatOfKind(kind);
}

std::vector<_ModemCommand> BuildReadList(const std::vector<ModemParameter>& parameters) {
    std::vector<_ModemCommand> list;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (!parameters[i].IsNonAt())
            list.push_back(EntryFor(parameters[i], i, {}));
    return list;
}

std::vector<_ModemCommand> BuildWriteList(const std::vector<ModemParameter>& parameters) {
    std::vector<_ModemCommand> list;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const ModemParameter& p = parameters[i];
        // "()" is never sent; a record without a command has nothing to send.
        if (p.command.empty() || p.IsNonAt() || p.IsPseudo())
            continue;
        // Unset values, an "ERROR" kept from a read and read-only "N" parameters are left out, so
        // a record holding "ERROR" is never written back.
        if (p.currentValue.empty() || p.currentValue == "ERROR" || p.IsReadOnly())
            continue;
        list.push_back(EntryFor(p, i, p.currentValue));
    }
    return list;
}

// Only "()" is excluded, so an entry with an empty command counts as sent.
bool IsSentToModem(const _ModemCommand& entry) {
    return entry.command != kPseudoCommand;
}
