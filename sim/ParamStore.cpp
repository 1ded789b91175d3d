// Stored, current and pending parameter values.
#include "sim/ParamStore.h"

#include "sim/ParamCodec.h"

namespace {

std::optional<SParamValue> Lookup(const ParamValues& values, const std::string& name) {
    auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

}  // namespace

// Every parameter starts current at its default; read-only ones get no stored entry, so Stored
// returns nothing for them and PowerUp leaves their current value alone.
CParamStore::CParamStore(ParamTable table) : table_(std::move(table)) {
    for (const SParamDef& def : table_) {
        current_[def.name] = def.defaultValue;
        if (!def.readOnly)
            stored_[def.name] = def.defaultValue;
    }
}

std::optional<SParamValue> CParamStore::Stored(std::string_view name) const {
    const SParamDef* def = Find(name);
    // Find matches case-insensitively, and the maps are then keyed by the table's own spelling, so
    // "ch" reaches the "CH" entry.
    return def ? Lookup(stored_, def->name) : std::nullopt;
}

std::optional<SParamValue> CParamStore::Current(std::string_view name) const {
    const SParamDef* def = Find(name);
    return def ? Lookup(current_, def->name) : std::nullopt;
}

std::optional<SParamValue> CParamStore::Queried(std::string_view name) const {
    const SParamDef* def = Find(name);
    if (!def)
        return std::nullopt;
    // A pending value wins, so a host's query sees its own set before it is applied.
    if (auto pending = Lookup(pending_, def->name))
        return pending;
    return Lookup(current_, def->name);
}

SetStatus CParamStore::SetPending(std::string_view name, const SParamValue& value) {
    const SParamDef* def = Find(name);
    if (!def)
        return SetStatus::Unknown;
    if (def->readOnly)
        return SetStatus::ReadOnly;
    if (!InRange(*def, value))
        return SetStatus::Invalid;
    pending_[def->name] = value;
    return SetStatus::Ok;
}

bool CParamStore::SetStored(std::string_view name, const SParamValue& value) {
    const SParamDef* def = Find(name);
    if (!def || def->readOnly || !InRange(*def, value))
        return false;
    stored_[def->name] = value;
    return true;
}

bool CParamStore::SetCurrent(std::string_view name, const SParamValue& value) {
    const SParamDef* def = Find(name);
    // Read-only parameters are allowed here, since the modem updates them; any pending value is
    // dropped so that a later Apply cannot overwrite this one.
    if (!def || !InRange(*def, value))
        return false;
    current_[def->name] = value;
    pending_.erase(def->name);
    return true;
}

std::vector<std::string> CParamStore::Apply() {
    std::vector<std::string> changed;
    for (auto& [name, value] : pending_) {
        SParamValue& current = current_[name];
        // A name is reported only when the value differs: setting CH to its current value applies
        // it but does not list CH.
        if (current != value)
            changed.push_back(name);
        current = value;
    }
    pending_.clear();
    return changed;
}

void CParamStore::DropPending() {
    pending_.clear();
}

void CParamStore::Store() {
    // Pending values are not included, so they must be applied first to reach non-volatile memory.
    for (const SParamDef& def : table_)
        if (!def.readOnly)
            stored_[def.name] = current_[def.name];
}

void CParamStore::RestoreDefaults() {
    // Defaults only become pending here: Apply puts them into effect and Store makes them survive
    // PowerUp.
    for (const SParamDef& def : table_)
        if (!def.readOnly)
            pending_[def.name] = def.defaultValue;
}

void CParamStore::PowerUp() {
    for (const auto& [name, value] : stored_)
        current_[name] = value;
    pending_.clear();
}
