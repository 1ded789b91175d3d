// The datagrams of the boards' UDP protocol and the merge of a reply into the record array;
// apart from the socket work so that the reply reader can be fuzzed on its own.
#include <arpa/inet.h>

#include <cstdlib>

#include "common/Text.h"
#include "ethernet/BoardDiscovery.h"

std::array<std::uint8_t, 4> CBoardDiscovery::QueryDatagram() {
    return {0x00, 0x00, 0x00, 0xF6};
}

std::optional<std::array<std::uint8_t, 20>> CBoardDiscovery::IpSetupDatagram(
    const std::string& newIp, const std::string& hardwareAddress) {
    in_addr address{};
    if (::inet_pton(AF_INET, newIp.c_str(), &address) != 1)
        return std::nullopt;
    // The hardware address without its dashes, read as one hexadecimal number: only its last
    // eight figures count, and of those the last four go out.
    std::string digits;
    for (char c : hardwareAddress)
        if (c != '-')
            digits += c;
    const std::uint32_t number =
        static_cast<std::uint32_t>(std::strtoull(digits.c_str(), nullptr, 16));
    std::array<std::uint8_t, 20> d{0x00, 0x00, 0x00, 0xFC, 'I', 'P', '-', 'S', 'E', 'T', 'U', 'P'};
    d[14] = static_cast<std::uint8_t>(number >> 8);
    d[15] = static_cast<std::uint8_t>(number);
    const auto* ip = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    for (int i = 0; i < 4; ++i)
        d[16 + i] = ip[i];
    return d;
}

std::optional<std::string> CBoardDiscovery::ReplyHardwareAddress(
    std::span<const std::uint8_t> reply) {
    if (reply.size() < kMinReplySize)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 24; i < 30; ++i)
        text += (i > 24 ? "-" : "") + Format("%02X", reply[i]);
    return text;
}

void CBoardDiscovery::MergeReply(std::vector<STovoEInfo>& records, const std::string& ip,
                                 const std::string& hardwareAddress) {
    bool matched = false;
    for (STovoEInfo& r : records)
        if (r.ipAddress == ip) {
            r.status = kStatusOnLine;
            r.hardwareAddress = hardwareAddress;
            matched = true;
        }
    if (matched)
        return;
    STovoEInfo board;
    board.ipAddress = ip;
    board.hardwareAddress = hardwareAddress;
    board.status = kStatusOnLine;
    records.push_back(board);
}
