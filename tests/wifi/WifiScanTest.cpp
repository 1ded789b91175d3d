// The access point scan and join against the simulated Wi-Fi modem on a real pty: both report
// types, the associated modem, the join of an open network, and the three time-outs with the
// modem stuck; and the report reader on its own.
#include "wifi/WifiScan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "modem/Radio.h"
#include "sim/DescriptorParams.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

namespace fs = std::filesystem;

namespace {

// Three parent_path steps climb from tests/wifi/WifiScanTest.cpp to the source tree root, where
// the Wi-Fi modem descriptor lives.
const fs::path kDescriptor = fs::path(__FILE__).parent_path().parent_path().parent_path() /
                             "share/update/tollan/tollan_wifi_2021.mxi";

TEST(WifiReport, LinesAndRecords) {
    const std::string longName(60, 'N');
    // "Bench  " has trailing spaces but is expected back as "Bench", so the reader trims them. The
    // 60-character name is split after 49 characters, as checked below.
    const std::string report =
        "01\r6\r02\r2D\rBench  \r" + longName + "\r" + "\r02\r1\r03\r1A\rShop\r01\r4\r";
    std::size_t at = 0;
    // The reader pulls one byte per call and stops when the callback returns false. This report
    // has no two empty lines in a row, so every line up to the end of the data comes back.
    const auto lines = CWifiScan::ReadReportLines([&](std::uint8_t& byte) {
        if (at >= report.size())
            return false;
        byte = static_cast<std::uint8_t>(report[at++]);
        return true;
    });
    // The 60-character name comes as 49 characters and the rest.
    EXPECT_EQ(lines, (std::vector<std::string>{"01", "6", "02", "2D", "Bench",
                                               longName.substr(0, 49), longName.substr(49), "",
                                               "02", "1", "03", "1A", "Shop", "01", "4"}));
    // After "Cafe" come two empty lines in a row. The reader keeps only the first of them and
    // stops there, so the later Shop record is never returned.
    const std::string ended = "01\r6\r00\r30\rCafe\r\r\r02\r1\r03\r1A\rShop\r";
    at = 0;
    std::size_t reads = 0;
    // The callback counts every call, including any that would run past the data, to show where
    // reading stopped.
    const auto shortLines = CWifiScan::ReadReportLines([&](std::uint8_t& byte) {
        ++reads;
        if (at >= ended.size())
            return false;
        byte = static_cast<std::uint8_t>(ended[at++]);
        return true;
    });
    EXPECT_EQ(shortLines, (std::vector<std::string>{"01", "6", "00", "30", "Cafe", ""}));
    // find gives the index of the "\r" that ends "Cafe". Adding 3 counts that byte and the two
    // lone "\r" bytes, so the reader made no read after the second empty line.
    EXPECT_EQ(reads, ended.find("\r\r\r") + 3);  // nothing read past the second empty line
    // The first five lines form the Cafe record. The last three begin another record that never
    // completes and is dropped.
    const auto points = CWifiScan::ParseReport({"01", "6", "00", "30", "Cafe", "02", "1", "03"});
    ASSERT_EQ(points.size(), 1u);  // a record cut short is not added
    EXPECT_EQ(points[0].ssid, "Cafe");
}

TEST(WifiReport, SecurityTextsKeyAndMode) {
    struct Case {
        const char* code;
        const char* text;
        bool key;
        const char* mode;
    };
    // The unknown code "07" gives an empty text. That text maps to no key and to mode "0", the
    // same mode as Open.
    for (const Case& c : {Case{"00", "Open", false, "0"}, Case{"01", "WPA", true, "1"},
                          Case{"02", "WPA2", true, "2"}, Case{"03", "WEP", true, "3"},
                          Case{"07", "", false, "0"}}) {
        EXPECT_EQ(CWifiScan::SecurityText(c.code), c.text) << c.code;
        EXPECT_EQ(CWifiScan::KeyEnabled(c.text), c.key) << c.code;
        EXPECT_EQ(CWifiScan::SecurityMode(c.text), c.mode) << c.code;
    }
}

class WifiModem : public ::testing::Test {
  protected:
    // Loads the descriptor's parameters into the simulator and shortens the guard time to 100 ms
    // with pacing off. It then serves the modem on a pty. Start returning false means it started.
    // The radio's guard times match the simulator's 100 ms with '+' as the escape character.
    void Serve(const SSimWifi& wifi) {
        SSimConfig config;
        ASSERT_TRUE(LoadDescriptorParams(kDescriptor, config));
        config.guardTimeMs = 100;
        config.pacing = false;
        config.wifi = wifi;
        modem = std::make_shared<CSimModem>(config);
        server = std::make_unique<CPtyServer>(modem);
        ASSERT_FALSE(server->Start());
        radio.SetPortName(server->SlavePath());
        radio.SetBaudRate(9600);
        radio.SetGuardTimes(100, 100, '+');
    }

    // Keeps only the AT command events the simulated modem recorded, in the order it received
    // them.
    std::vector<std::string> Commands() const {
        std::vector<std::string> lines;
        for (const SSimEvent& e : modem->Record().Events())
            if (e.kind == SimEventKind::AtCommand)
                lines.push_back(e.text);
        return lines;
    }

    static SSimWifi TwoNetworks(std::uint8_t reportType) {
        SSimWifi wifi;
        // Signal bytes 0x2D and 0x1A are 45 and 26. The scan tests below expect them as "-45" and
        // "-26" for report type 1 and as "26" for type 2.
        wifi.accessPoints = {{reportType, 6, 0, 0x2D, "Bench"}, {reportType, 11, 2, 0x1A, "Shop"}};
        return wifi;
    }

    CRadio radio;
    // Declared after radio, so it is built after the radio it is bound to.
    CWifiScan scan{radio};
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
};

TEST_F(WifiModem, ReportTypesSetTheSignalColumn) {
    Serve(TwoNetworks(1));
    ASSERT_EQ(scan.Scan(nullptr), ScanOutcome::Listed);
    EXPECT_EQ(scan.SignalColumn(), "RSSI (dBm)");
    ASSERT_EQ(scan.Rows().size(), 2u);
    EXPECT_EQ(scan.Rows()[0].ssid, "Bench");
    EXPECT_EQ(scan.Rows()[0].signal, "-45");
    EXPECT_EQ(scan.Rows()[0].security, "Open");
    EXPECT_EQ(scan.Rows()[1].signal, "-26");
    EXPECT_EQ(scan.Rows()[1].security, "WPA2");
    // The scan closes the port again once it has listed the networks.
    EXPECT_FALSE(radio.IsOpen());

    // Drops the first pty server before Serve builds a new modem and server for report type 2.
    server.reset();
    Serve(TwoNetworks(2));
    ASSERT_EQ(scan.Scan(nullptr), ScanOutcome::Listed);
    EXPECT_EQ(scan.SignalColumn(), "Link Margin (dBm)");
    ASSERT_EQ(scan.Rows().size(), 2u);
    EXPECT_EQ(scan.Rows()[1].signal, "26");
}

TEST_F(WifiModem, AssociatedModemAsksBeforeItLeaves) {
    SSimWifi wifi = TwoNetworks(1);
    wifi.associated = true;
    Serve(wifi);
    int asked = 0;
    // The comma operator counts the question and then declines. Declining leaves no rows and the
    // port closed.
    EXPECT_EQ(scan.Scan([&] { return ++asked, false; }), ScanOutcome::Declined);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(scan.Rows().empty());
    EXPECT_FALSE(radio.IsOpen());

    EXPECT_EQ(scan.Scan([&] { return ++asked, true; }), ScanOutcome::Listed);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(scan.Rows().size(), 2u);
    const auto commands = Commands();
    // After the user agrees, ATNR0 is among the commands sent before the listing.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ATNR0"), commands.end());
}

TEST_F(WifiModem, JoiningAnOpenNetworkSendsEncryptionZero) {
    Serve(TwoNetworks(1));
    const SJoinResult result = scan.Join("Bench", "Open", "", true);
    EXPECT_FALSE(result.commandModeFailed);
    EXPECT_EQ(result.outcome, JoinOutcome::Connected);
    EXPECT_GE(result.elapsedMs, 600u);  // FF, then 41, for 300 ms each
    EXPECT_EQ(CWifiScan::JoinMessage(result, "Bench"),
              "Module connected to Bench in " + std::to_string(result.elapsedMs) + " milliseconds");
    const auto commands = Commands();
    ASSERT_GE(commands.size(), 4u);
    // For an open network the key is sent empty (ATPK) and encryption is set to 0 before ATAC.
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
              (std::vector<std::string>{"ATIDBench", "ATPK", "ATEE0", "ATAC"}));
    // The modem's current layer now holds the joined network's ID.
    EXPECT_EQ(*modem->Value(ParamLayer::Current, "ID"), SParamValue::Text("Bench"));
    EXPECT_FALSE(radio.IsOpen());
}

TEST_F(WifiModem, StuckJoinsEndWithTheirTimeouts) {
    struct Case {
        SimJoinStall stall;
        JoinOutcome outcome;
        const char* message;
    };
    for (const Case& c :
         {Case{SimJoinStall::Searching, JoinOutcome::SearchTimeout, kJoinSearchTimeoutText},
          Case{SimJoinStall::Dhcp, JoinOutcome::DhcpTimeout, kJoinDhcpTimeoutText},
          Case{SimJoinStall::Other, JoinOutcome::AssociationTimeout,
               kJoinAssociationTimeoutText}}) {
        SSimWifi wifi = TwoNetworks(1);
        wifi.stall = c.stall;
        // Short search time and join limits let each stalled phase reach its own time-out quickly.
        wifi.searchTime = std::chrono::milliseconds(100);
        server.reset();
        Serve(wifi);
        scan.SetJoinLimits({400, 1000, 1200});
        const SJoinResult result = scan.Join("Shop", "WPA2", "secret99", true);
        EXPECT_EQ(result.outcome, c.outcome) << c.message;
        EXPECT_EQ(CWifiScan::JoinMessage(result, "Shop"), c.message);
        const auto commands = Commands();
        // WPA2 maps to mode "2", so ATEE2 must have been sent before the stall.
        EXPECT_NE(std::find(commands.begin(), commands.end(), "ATEE2"), commands.end());
        EXPECT_FALSE(radio.IsOpen());
    }
}

}  // namespace
