// sysfs walk over /sys/class/tty.
#include "serial/PortEnumerator.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Returns the first line with its trailing whitespace and newline removed; a missing or unreadable
// file gives an empty string.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string value;
    std::getline(in, value);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.pop_back();
    return value;
}

// The USB device a tty hangs off: the nearest ancestor that has a vendor id.
fs::path UsbDeviceOf(const fs::path& device) {
    std::error_code error;
    // canonical follows the tty's device link into the real sysfs tree, so the parent walk climbs
    // the bus hierarchy; at most 8 levels are tried, and reaching the root stops it early.
    fs::path p = fs::canonical(device, error);
    if (error)
        return {};
    for (int depth = 0; depth < 8 && p.has_relative_path(); ++depth, p = p.parent_path())
        if (fs::exists(p / "idVendor", error))
            return p;
    return {};
}

// Picks a generic label from the tty name prefix, used when no USB product string is known.
std::string KindName(const std::string& tty) {
    if (tty.rfind("ttyUSB", 0) == 0)
        return "USB Serial Port";
    if (tty.rfind("ttyACM", 0) == 0)
        return "USB Serial Device";
    if (tty.rfind("ttyS", 0) == 0)
        return "Communications Port";
    if (tty.rfind("rfcomm", 0) == 0)
        return "Bluetooth Serial Port";
    return "Serial Port";
}

// Orders ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Digit runs are compared by value: "ttyUSB2" and "ttyUSB10" match up to the digits,
            // then 2 < 10. At most 18 digits are parsed, so stoull cannot overflow.
            unsigned long long na = std::stoull(a.substr(i, std::min<std::size_t>(ei - i, 18)));
            unsigned long long nb = std::stoull(b.substr(j, std::min<std::size_t>(ej - j, 18)));
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name ran out: the one with less left is smaller, so "ttyS" sorts before "ttyS0".
    return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<SSerInfo> EnumerateSerialPorts(const fs::path& sysRoot, const fs::path& devRoot) {
    std::vector<std::string> names;
    std::error_code error;
    // The error-code overload turns a missing tty class folder into an empty list instead of an
    // exception.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(sysRoot / "class" / "tty", error)) {
        const fs::path dir = entry.path();
        // Virtual terminals and ptys have no device behind them.
        if (!fs::exists(dir / "device", error))
            continue;
        // Serial-core ports that the driver found no hardware for have type 0 (unknown).
        if (fs::exists(dir / "type", error) && ReadAttribute(dir / "type") == "0")
            continue;
        names.push_back(dir.filename().string());
    }
    std::sort(names.begin(), names.end(), NaturalLess);

    std::vector<SSerInfo> ports;
    for (const std::string& name : names) {
        const fs::path dir = sysRoot / "class" / "tty" / name;
        std::string friendly = KindName(name);
        if (fs::path usb = UsbDeviceOf(dir / "device"); !usb.empty()) {
            std::string product = ReadAttribute(usb / "product");
            std::string maker = ReadAttribute(usb / "manufacturer");
            // A manufacturer already at the start of the product string is not repeated: maker
            // "Foo" with product "Foo Bridge" gives "Foo Bridge", and with product "Bridge" gives
            // "Foo Bridge".
            if (!product.empty())
                friendly = (!maker.empty() && product.rfind(maker, 0) != 0) ? maker + " " + product
                                                                            : product;
        }
        SSerInfo info;
        info.portName = (devRoot / name).string();
        // namePart keeps the friendly text without ids, tty name or path.
        info.namePart = friendly;
        std::string shown = friendly;
        if (fs::path usb = UsbDeviceOf(dir / "device"); !usb.empty()) {
            const std::string vendor = ReadAttribute(usb / "idVendor");
            const std::string product = ReadAttribute(usb / "idProduct");
            if (!vendor.empty() && !product.empty())
                shown += " [" + vendor + ":" + product + "]";
            // With a by-id link, the tty name is kept in the shown text and the link replaces the
            // /dev path, so the entry ends "... [vid:pid] ttyUSB0 (/dev/serial/by-id/...)".
            if (std::string stable = StableNameOf(info.portName, devRoot); !stable.empty()) {
                shown += " " + name;
                info.portName = std::move(stable);
            }
        }
        info.friendlyName = shown + " (" + info.portName + ")";
        ports.push_back(std::move(info));
    }
    return ports;
}

std::string StableNameOf(const std::string& port, const fs::path& devRoot) {
    const fs::path folder = devRoot / "serial" / "by-id";
    // A port given by a by-id link is returned as it is; otherwise the port and each link are
    // resolved to their final device path and compared.
    if (fs::path(port).parent_path() == folder)
        return port;
    std::error_code error;
    const fs::path target = fs::canonical(port, error);
    if (error)
        return {};
    std::vector<std::string> links;
    // A missing by-id folder sets error and leaves the loop empty, so the result is empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code ignored;
        // A link that cannot be resolved is skipped.
        if (fs::canonical(entry.path(), ignored) == target && !ignored)
            links.push_back(entry.path().string());
    }
    // One device can have several links (one per interface name form): take the first.
    std::sort(links.begin(), links.end());
    return links.empty() ? std::string() : links.front();
}
