// The modem's parameter values in three layers: stored (non-volatile memory), current (in
// effect) and pending (set by a command, not yet applied). Not thread-safe on its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ParamTable.h"

enum class SetStatus { Ok, Unknown, ReadOnly, Invalid };

using ParamValues = std::map<std::string, SParamValue>;

class CParamStore {
  public:
    explicit CParamStore(ParamTable table);

    const ParamTable& Table() const { return table_; }
    const SParamDef* Find(std::string_view name) const { return FindParam(table_, name); }

    std::optional<SParamValue> Stored(std::string_view name) const;
    std::optional<SParamValue> Current(std::string_view name) const;
    // What a query answers: the pending value if there is one, else the current one.
    std::optional<SParamValue> Queried(std::string_view name) const;

    // A host's set: checks the name, write access and range; the value waits to be applied.
    SetStatus SetPending(std::string_view name, const SParamValue& value);
    // Direct access for the modem and for tests; false for an unknown name or a bad value.
    // Read-only parameters have no stored layer.
    bool SetStored(std::string_view name, const SParamValue& value);
    bool SetCurrent(std::string_view name, const SParamValue& value);

    // Pending values take effect; returns the names whose current value changed.
    std::vector<std::string> Apply();
    void DropPending();
    // Current values of writable parameters go to non-volatile memory.
    void Store();
    // Factory defaults of writable parameters become pending.
    void RestoreDefaults();
    // Power-up: stored values become current, nothing pending.
    void PowerUp();

    const ParamValues& StoredValues() const { return stored_; }

  private:
    ParamTable table_;
    ParamValues stored_;
    ParamValues current_;
    ParamValues pending_;
};
