// AT command execution of the simulated modem: actions, queries and sets in command mode.
#include "sim/SimModem.h"

#include "common/Text.h"
#include "sim/ParamCodec.h"

namespace {
// Runs one command-mode line and returns the text to send back. It checks for the AT prefix,
// splits the name from the value, and offers the command first to the bootloader hooks, then to
// the Wi-Fi hooks. Actions come next, and finally sets and queries on the parameter store. A set
// only becomes pending until CN or AC applies it.
const std::string kOk = "OK\r";
const std::string kError = "ERROR\r";
}  // namespace

// leave is only ever set to true, and only by CN; otherwise the caller's value stays as it was.
std::string CSimModem::ExecuteAt(const std::string& line, bool& leave) {
    if (line.size() < 2 || !EqualsNoCase(line.substr(0, 2), "AT"))
        return kError;
    const std::string rest = line.substr(2);
    if (TrimRight(rest).empty())
        return kOk;
    // "%" names have three characters ("%F0"), except %P, which the access code follows.
    const bool accessCode = rest.size() >= 2 && EqualsNoCase(rest.substr(0, 2), "%P");
    // "ATID 5" gives name "ID" and value "5"; "AT%F0" gives "%F0"; "AT%P1A2B" gives "%P" with
    // value "1A2B".
    const std::size_t nameLength = rest[0] == '%' && !accessCode ? 3 : 2;
    if (rest.size() < nameLength)
        return kError;
    const std::string name = ToUpper(rest.substr(0, nameLength));
    const std::string value = TrimLeft(rest.substr(nameLength));
    std::string bootReply;
    if (ExecuteBootAt(name, value, bootReply))
        return bootReply;
    std::string wifiReply;
    // On a modem with Wi-Fi settings, ATAC is answered here and starts a join, so it never reaches
    // the AC branch below.
    if (ExecuteWifiAt(name, value, wifiReply))
        return wifiReply;

    const bool action =
        name == "CN" || name == "AC" || name == "WR" || name == "RE" || name == "%F0";
    if (action && !value.empty())
        return kError;
    if (name == "CN") {
        ApplyPending();
        leave = true;
        return kOk;
    }
    if (name == "AC") {
        ApplyPending();
        return kOk;
    }
    if (name == "WR") {
        StoreValues();
        return kOk;
    }
    if (name == "RE") {
        store_.RestoreDefaults();
        return kOk;
    }
    if (name == "%F0") {
        std::string block;
        for (std::uint8_t b : config_.configBlock)
            block += Format("%X\r", b);
        return block + kOk;
    }
    return SetOrQueryAt(name, value);
}

std::string CSimModem::SetOrQueryAt(const std::string& name, const std::string& value) {
    const SParamDef* def = store_.Find(name);
    if (!def)
        return kError;
    if (value.empty()) {
        if (def->writeOnly)
            return kOk;
        std::optional<SParamValue> current = store_.Queried(name);
        return current ? FormatAtValue(*def, *current) + "\r" : kError;
    }
    if (def->readOnly || refused_.count(def->name))
        return kError;
    SParamValue parsed;
    if (!ParseAtValue(*def, value, parsed))
        return kError;
    return store_.SetPending(name, parsed) == SetStatus::Ok ? kOk : kError;
}
