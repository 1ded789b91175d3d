// The command list that read, write and verify build from the parameter list: one entry
// per command with its value and the kind its value travels as.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/ModemParameter.h"
#include "modem/ApiFrameCodec.h"

struct _ModemCommand {
    std::string command;
    std::string value;  // read: the modem's reply; write: the value to send
    int kind = 0;       // 0 number, 1 ASCII text, 2 hexadecimal text
    std::size_t parameterIndex = 0;
    bool customDefault = false;

    ValueFormat Format() const;
};

// For a read: every record whose command is not "::", in list order (records with an empty
// command make the read send a bare "AT"; "()" entries are not sent).
std::vector<_ModemCommand> BuildReadList(const std::vector<ModemParameter>& parameters);

// For write and verify: every parameter with a command other than "::" and "()", a current
// value other than "" and "ERROR", and a spec other than "N".
std::vector<_ModemCommand> BuildWriteList(const std::vector<ModemParameter>& parameters);

// True for a command the read sends to the modem ("()" is never sent).
bool IsSentToModem(const _ModemCommand& entry);
