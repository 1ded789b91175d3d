// Fuzz target: replies of Ethernet boards, read and merged into a record array.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ethernet/BoardDiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<STovoEInfo> records(1);
    records[0].comPort = "COM3";
    records[0].ipAddress = "10.0.0.5";
    if (auto mac = CBoardDiscovery::ReplyHardwareAddress(std::span(data, size))) {
        if (mac->size() != 17)
            __builtin_trap();
        CBoardDiscovery::MergeReply(records, size % 2 ? "10.0.0.5" : "10.0.0.6", *mac);
    }
    return 0;
}
