// The port list: sysfs enumeration over a fake tree, entries, and the port name of an entry.
#include "pcsettings/PortList.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Builds /sys/class/tty/<name> with its device link the way the kernel lays it out.
void AddTty(const CTempFolder& sys, const std::string& name, const std::string& devicePath,
            const std::string& type = "") {
    // Creates the device folder, the class entry and a device link from one to the other; a type
    // file is written only when a type is given.
    fs::create_directories(sys / ("devices/" + devicePath));
    fs::create_directories(sys / ("class/tty/" + name));
    fs::create_directory_symlink(sys / ("devices/" + devicePath),
                                 sys / ("class/tty/" + name + "/device"));
    if (!type.empty())
        sys.WriteFile("class/tty/" + name + "/type", type + "\n");
}

// Writes vendor 0403 always and the product id, defaulting to 6001; manufacturer and product files
// are written only when not empty, in a USB folder that is an ancestor of the tty's device path.
void AddUsb(const CTempFolder& sys, const std::string& usbPath, const std::string& maker,
            const std::string& product, const std::string& productId = "6001") {
    sys.WriteFile("devices/" + usbPath + "/idVendor", "0403\n");
    sys.WriteFile("devices/" + usbPath + "/idProduct", productId + "\n");
    if (!maker.empty())
        sys.WriteFile("devices/" + usbPath + "/manufacturer", maker + "\n");
    if (!product.empty())
        sys.WriteFile("devices/" + usbPath + "/product", product + "\n");
}

}  // namespace

TEST(PortEnumerator, ListsRealPortsWithFriendlyNames) {
    CTempFolder sys;
    // tty0 gets no device link, and ttyS1 gets type 0; the expected list of four leaves out both
    // of them.
    fs::create_directories(sys / "class/tty/tty0");  // virtual terminal: no device
    AddTty(sys, "ttyS0", "pnp0/00:05/00:05:0/00:05:0.0", "4");
    AddTty(sys, "ttyS1", "platform/serial8250/serial8250:0/serial8250:0.1", "0");  // no hardware
    AddUsb(sys, "pci0/usb1/1-2", "FTDI", "FT232R USB UART");
    AddTty(sys, "ttyUSB10", "pci0/usb1/1-2/1-2:1.0/ttyUSB10");
    AddUsb(sys, "pci0/usb1/1-3", "Quorvex", "Quorvex JIG-U Development Board");
    AddTty(sys, "ttyUSB2", "pci0/usb1/1-3/1-3:1.0/ttyUSB2");
    // With no manufacturer or product, the expected name for ttyACM0 falls back to "USB Serial
    // Device" with the ids.
    AddUsb(sys, "pci0/usb1/1-4", "", "");
    // ttyACM0 sits one level deeper, under a tty folder, but still below USB device 1-4.
    AddTty(sys, "ttyACM0", "pci0/usb1/1-4/1-4:1.0/tty/ttyACM0");

    std::vector<SSerInfo> ports = EnumerateSerialPorts(sys.Path(), "/dev");
    // The expected order puts ttyUSB2 before ttyUSB10, so the list is not in plain text order.
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].friendlyName, "USB Serial Device [0403:6001] (/dev/ttyACM0)");
    EXPECT_EQ(ports[1].friendlyName, "Communications Port (/dev/ttyS0)");
    EXPECT_EQ(ports[2].friendlyName, "Quorvex JIG-U Development Board [0403:6001] (/dev/ttyUSB2)");
    // namePart holds the product text alone, without the ids or the path.
    EXPECT_EQ(ports[2].namePart, "Quorvex JIG-U Development Board");
    EXPECT_EQ(ports[3].friendlyName, "FTDI FT232R USB UART [0403:6001] (/dev/ttyUSB10)");
    EXPECT_EQ(ports[3].portName, "/dev/ttyUSB10");
}

// An adapter with a /dev/serial/by-id link is named by it, its tty beside the name.
TEST(PortEnumerator, UsbAdaptersAreNamedByTheirStableLink) {
    CTempFolder sys;
    // The second folder stands in for /dev, so the by-id links can be built and found under it.
    CTempFolder dev;
    AddUsb(sys, "pci0/usb1/1-2", "FTDI", "FT232R USB UART");
    AddTty(sys, "ttyUSB0", "pci0/usb1/1-2/1-2:1.0/ttyUSB0");
    AddUsb(sys, "pci0/usb1/1-3", "Prolific", "USB-Serial Controller", "2303");
    AddTty(sys, "ttyUSB1", "pci0/usb1/1-3/1-3:1.0/ttyUSB1");
    dev.WriteFile("ttyUSB0", "");
    dev.WriteFile("ttyUSB1", "");
    fs::create_directories(dev / "serial/by-id");
    // The relative target ../../ttyUSB0 resolves from serial/by-id back to the tty in the fake
    // /dev.
    fs::create_symlink("../../ttyUSB0",
                       dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");

    std::vector<SSerInfo> ports = EnumerateSerialPorts(sys.Path(), dev.Path());
    ASSERT_EQ(ports.size(), 2u);
    const std::string link = (dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0").string();
    // With a link, the link is both the port name and the text in parentheses, and the tty name
    // sits just before it.
    EXPECT_EQ(ports[0].friendlyName, "FTDI FT232R USB UART [0403:6001] ttyUSB0 (" + link + ")");
    EXPECT_EQ(ports[0].portName, link);
    EXPECT_EQ(ports[0].namePart, "FTDI FT232R USB UART");
    // No link: the tty itself, with its ids.
    EXPECT_EQ(ports[1].friendlyName,
              "Prolific USB-Serial Controller [0403:2303] (" + (dev / "ttyUSB1").string() + ")");
    // StableNameOf maps a tty to its by-id link, returns a link unchanged, and gives an empty
    // string for a tty with no link.
    EXPECT_EQ(StableNameOf((dev / "ttyUSB0").string(), dev.Path()), link);
    EXPECT_EQ(StableNameOf(link, dev.Path()), link);
    EXPECT_EQ(StableNameOf((dev / "ttyUSB1").string(), dev.Path()), "");
}

TEST(PortEnumerator, NoSerialPortsGiveAnEmptyList) {
    CTempFolder sys;
    EXPECT_TRUE(EnumerateSerialPorts(sys.Path(), "/dev").empty());
    EXPECT_TRUE(BuildPortList({}).empty());
}

TEST(PortList, ShortensLongJigNamesAndDropsPrinterPorts) {
    // Each entry is a friendly name, a port name and a name part; the printer port must be dropped
    // from the list.
    std::vector<SSerInfo> ports = {
        {"Quorvex JIG-U Development Board (/dev/ttyUSB2)", "/dev/ttyUSB2",
         "Quorvex JIG-U Development Board"},
        {"Halden JIG-U Board (/dev/ttyUSB3)", "/dev/ttyUSB3", "Halden JIG-U Board"},
        {"Halden JIG-U Board Rev 2 (C) (/dev/ttyUSB4)", "/dev/ttyUSB4",
         "Halden JIG-U Board Rev 2 (C)"},
        {"Other Vendor Long Product Name Here (/dev/ttyUSB5)", "/dev/ttyUSB5",
         "Other Vendor Long Product Name Here"},
        {"Printer Port (LPT1)", "LPT1", "Printer Port"},
    };
    std::vector<std::string> list = BuildPortList(ports);
    ASSERT_EQ(list.size(), 4u);
    // Only JIG-U names are expected to shorten: the first 27 characters are kept, "..." is added,
    // then the port in parentheses; the long name without JIG-U stays whole.
    EXPECT_EQ(list[0], "Quorvex JIG-U Development B...(/dev/ttyUSB2)");
    EXPECT_EQ(list[1], "Halden JIG-U Board (/dev/ttyUSB3)");  // "(" before position 28
    EXPECT_EQ(list[2], "Halden JIG-U Board Rev 2 (C...(/dev/ttyUSB4)");
    EXPECT_EQ(list[3], "Other Vendor Long Product Name Here (/dev/ttyUSB5)");
    // Every entry that was kept still yields its port name, the shortened ones included.
    for (const std::string& entry : list)
        EXPECT_NE(PortNameFromEntry(entry), "");
    EXPECT_EQ(PortNameFromEntry(list[0]), "/dev/ttyUSB2");
    EXPECT_EQ(PortNameFromEntry(list[2]), "/dev/ttyUSB4");
}

TEST(PortList, PortNameOfAnEntry) {
    // The last parenthesised group is taken even when earlier ones exist, a bare path is returned
    // as it is, and NONE or empty text gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"USB Serial Port (/dev/ttyUSB0)", "/dev/ttyUSB0"},
        {"Board (rev B) (/dev/ttyACM1)", "/dev/ttyACM1"},
        {"User (/dev/ttyUSB3)", "/dev/ttyUSB3"},
        {"Simulated Varro (sim:varro)", "sim:varro"},
        {"/dev/ttyS4", "/dev/ttyS4"},
        {"NONE", ""},
        {"", ""},
    };
    for (auto [entry, port] : cases)
        EXPECT_EQ(PortNameFromEntry(entry), port) << entry;
}
