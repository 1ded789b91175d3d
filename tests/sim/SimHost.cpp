// Test host for the simulated modem.
#include "SimHost.h"

#include <atomic>
#include <thread>

#include "sim/SimModemRegistry.h"

std::string TransportName(SimTransport transport) {
    return transport == SimTransport::Pty ? "Pty" : "InProcess";
}

CSimLink::CSimLink(std::shared_ptr<CSimModem> modem, SimTransport transport) {
    if (transport == SimTransport::Pty) {
        server_ = std::make_unique<CPtyServer>(modem);
        if (!server_->Start())
            portName_ = server_->SlavePath();
        return;
    }
    // The counter gives each link in the process its own registry name: modem1, modem2 and so on.
    static std::atomic<int> counter{0};
    registered_ = "modem" + std::to_string(++counter);
    RegisterSimModem(registered_, modem);
    portName_ = kSimPortPrefix + registered_;
}

CSimLink::~CSimLink() {
    if (server_)
        server_->Stop();
    if (!registered_.empty())
        UnregisterSimModem(registered_);
}

bool CSimHost::Open(const std::string& portName, const SPortSettings& settings) {
    // Starting the silence clock at the open makes an Escape right after Open wait its full guard
    // time.
    lastSent_ = std::chrono::steady_clock::now();
    port_.SetTimeout(kWaitMs);
    return port_.Open(portName, settings);
}

void CSimHost::Send(std::string_view bytes) {
    Send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void CSimHost::Send(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t written = 0;
    port_.Write(static_cast<std::uint32_t>(bytes.size()), bytes.data(), true, &written);
    // This is stamped after Write returns, so KeepSilence measures from the end of the write.
    lastSent_ = std::chrono::steady_clock::now();
}

std::string CSimHost::ReadLine(int timeoutMs) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reads a byte at a time so it can stop right after the CR, and cuts each read's timeout to
    // what is left. With 5000 ms and 4800 ms gone, the next read waits at most 200 ms.
    while (line.empty() || line.back() != '\r') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            break;
        port_.SetTimeout(static_cast<std::uint32_t>(left));
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        port_.Read(1, &byte, &got);
        if (got == 1)
            line += static_cast<char>(byte);
    }
    // Restores the default so later reads through Port() are not left with a short timeout.
    port_.SetTimeout(kWaitMs);
    return line;
}

std::vector<std::uint8_t> CSimHost::ReadBytes(std::size_t count, int timeoutMs) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t got = 0;
    port_.SetTimeout(static_cast<std::uint32_t>(timeoutMs));
    port_.Read(static_cast<std::uint32_t>(count), bytes.data(), &got);
    port_.SetTimeout(kWaitMs);
    // The result is trimmed to what arrived, so a time-out gives fewer bytes or an empty vector.
    bytes.resize(got);
    return bytes;
}

std::string CSimHost::Command(std::string_view command) {
    Send(std::string(command) + "\r");
    return ReadLine();
}

void CSimHost::KeepSilence(std::chrono::milliseconds silence) {
    std::this_thread::sleep_until(lastSent_ + silence);
}

std::string CSimHost::Escape(std::chrono::milliseconds guardTime, char commandChar) {
    // With a 50 ms guard this sleeps until 100 ms after the last byte sent.
    KeepSilence(2 * guardTime);
    Send(std::string(3, commandChar));
    return ReadLine();
}

std::vector<std::uint8_t> MakeApiFrame(const std::vector<std::uint8_t>& data, bool escaped) {
    // Frame layout: 0x7E, the data length as two bytes with the high byte first, the data, then
    // one checksum byte.
    std::vector<std::uint8_t> raw{static_cast<std::uint8_t>(data.size() >> 8),
                                  static_cast<std::uint8_t>(data.size())};
    unsigned sum = 0;
    for (std::uint8_t b : data) {
        raw.push_back(b);
        sum += b;
    }
    // The checksum makes the low byte of data sum plus checksum equal 0xFF: data {0x01, 0x02} sums
    // to 3, so the checksum is 0xFC.
    raw.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    std::vector<std::uint8_t> frame{0x7E};
    for (std::uint8_t b : raw) {
        // When escaping, each of these values after the start byte is sent as 0x7D followed by the
        // value XOR 0x20, so 0x7E becomes 0x7D 0x5E.
        if (escaped && (b == 0x7E || b == 0x7D || b == 0x11 || b == 0x13)) {
            frame.push_back(0x7D);
            frame.push_back(b ^ 0x20);
        } else {
            frame.push_back(b);
        }
    }
    return frame;
}

std::vector<std::uint8_t> ReadApiFrame(CSimHost& host, bool escaped, bool* checksumOk) {
    // Reads one byte and undoes an escape when escaping is on. It returns false on a time-out,
    // including one between 0x7D and the byte after it.
    auto next = [&](std::uint8_t& byte) {
        std::vector<std::uint8_t> b = host.ReadBytes(1);
        if (b.empty())
            return false;
        byte = b[0];
        if (escaped && byte == 0x7D) {
            b = host.ReadBytes(1);
            if (b.empty())
                return false;
            byte = b[0] ^ 0x20;
        }
        return true;
    };
    if (checksumOk)
        *checksumOk = false;
    std::vector<std::uint8_t> start = host.ReadBytes(1);
    // The start byte is read unescaped and must come first; anything else there gives an empty
    // result, with no search onward.
    if (start.empty() || start[0] != 0x7E)
        return {};
    std::uint8_t high = 0, low = 0;
    if (!next(high) || !next(low))
        return {};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(high << 8 | low));
    unsigned sum = 0;
    for (std::uint8_t& b : data) {
        if (!next(b))
            return {};
        sum += b;
    }
    std::uint8_t checksum = 0;
    if (!next(checksum))
        return {};
    const bool good = ((sum + checksum) & 0xFF) == 0xFF;
    if (checksumOk) {
        *checksumOk = good;
        return data;
    }
    return good ? data : std::vector<std::uint8_t>{};
}
