// The statistics formulas, the packet data panel's rules and the transmit request frame.
#include <gtest/gtest.h>

#include <fstream>

#include "rangetest/ApiTxFrame.h"
#include "rangetest/RangeStats.h"
#include "rangetest/TransmitData.h"
#include "support/TempFolder.h"

namespace {

// One parameterised case: how many good and bad packets to feed, and the percent text and bar
// value expected from them.
struct SCountCase {
    const char* name;
    int good;
    int bad;
    const char* percent;
    int bar;
};

class RangeStatsCounts : public ::testing::TestWithParam<SCountCase> {};

// The percent is good / (good + bad) × 100, shown with one decimal. The bar takes the whole part
// without rounding: 2 of 3 is 66.67, shown as "66.7" with bar 66.
TEST_P(RangeStatsCounts, PercentAndBar) {
    const SCountCase& c = GetParam();
    CRangeStats stats;
    for (int i = 0; i < c.good; ++i)
        stats.Good();
    for (int i = 0; i < c.bad; ++i)
        stats.Bad();
    const SStatsDisplay d = stats.Display();
    EXPECT_EQ(d.percentText, c.percent);
    EXPECT_EQ(d.percentBar, c.bar);
    EXPECT_EQ(d.goodText, std::to_string(c.good));
    EXPECT_EQ(d.badText, std::to_string(c.bad));
    EXPECT_EQ(d.total, static_cast<std::uint32_t>(c.good + c.bad));
}

// The lambda turns each case's name field into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Cases, RangeStatsCounts,
                         ::testing::Values(SCountCase{"three_good_one_bad", 3, 1, "75.0", 75},
                                           SCountCase{"two_good_one_bad", 2, 1, "66.7", 66},
                                           SCountCase{"one_good_two_bad", 1, 2, "33.3", 33},
                                           SCountCase{"all_good", 7, 0, "100.0", 100},
                                           SCountCase{"all_bad", 0, 4, "0.0", 0}),
                         [](const auto& c) { return std::string(c.param.name); });

// The expected values keep the RSSI inside -104..-40. -20 and -39 become -40, while -105, -120 and
// -500 become -104. A reading of 0 also gives -104, not -40.
TEST(RangeStats, RssiIsClampedToTheBarsRange) {
    const std::pair<int, int> cases[] = {{-20, -40},   {-39, -40},   {-40, -40},   {-41, -41},
                                         {-104, -104}, {-105, -104}, {-120, -104}, {0, -104},
                                         {-500, -104}, {-75, -75}};
    CRangeStats stats;
    // One object serves every case, so each case also shows that a new reading replaces the
    // previous one.
    for (auto [in, shown] : cases) {
        stats.SetRssi(in);
        EXPECT_EQ(stats.Display().rssiText, std::to_string(shown)) << in;
        EXPECT_EQ(stats.Display().rssiBar, shown) << in;
    }
}

TEST(RangeStats, StartResetFailuresAndLimit) {
    CRangeStats stats;
    // With no packets yet the text is "100 %". After Reset it reads "0.0" instead.
    EXPECT_EQ(stats.Display().percentText, "100 %");
    stats.Sent();
    stats.AckFailure();
    stats.Bad();
    stats.CcaFailure();
    stats.CcaFailure();
    stats.Purged();
    SStatsDisplay d = stats.Display();
    EXPECT_EQ(d.ackText, "1");
    EXPECT_EQ(d.ccaText, "2");
    EXPECT_EQ(d.purgeText, "1");
    EXPECT_EQ(d.sent, 1u);
    // The first record carries the Ack result of the acknowledgement failure, not the plain Bad
    // that followed it.
    EXPECT_EQ(stats.Records().front().result, PacketResult::Ack);

    // Reset clears every counter, the sent count and the records.
    stats.Reset();
    d = stats.Display();
    EXPECT_EQ(d.goodText, "0");
    EXPECT_EQ(d.badText, "0");
    EXPECT_EQ(d.ackText, "0");
    EXPECT_EQ(d.percentText, "0.0");
    EXPECT_EQ(d.percentBar, 0);
    EXPECT_EQ(d.sent, 0u);
    EXPECT_TRUE(stats.Records().empty());

    // With a limit, the counters start again once the total reaches it.
    stats.SetLimit(true, 3);
    stats.Good();
    stats.Good();
    EXPECT_EQ(stats.Display().total, 2u);
    stats.Bad();
    EXPECT_EQ(stats.Display().total, 0u);
    stats.Gap(10, 4);
    EXPECT_EQ(stats.Display().total, 0u);
}

TEST(RangeStats, GapCountsOneGoodAndTheMissingAsBad) {
    CRangeStats stats;
    // Packet 6 is good. Gap(9, 3) then records 7 and 8 as bad and 9 as good, giving 2 good, 2 bad
    // and 4 records.
    stats.Good(6);
    stats.Gap(9, 3);
    const SStatsDisplay d = stats.Display();
    EXPECT_EQ(d.good, 2u);
    EXPECT_EQ(d.bad, 2u);
    EXPECT_EQ(d.total, 4u);
    const std::vector<SPacketRecord> r = stats.Records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1].packet, 7u);
    EXPECT_EQ(r[1].result, PacketResult::Bad);
    EXPECT_EQ(r[3].packet, 9u);
    EXPECT_EQ(r[3].result, PacketResult::Good);
    // The CSV has a header row and then one row per record. The row for bad packet 8 ends with an
    // empty RSSI field.
    const std::string csv = ResultsCsv(r);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "time_s,packet,result,rssi_dbm");
    EXPECT_NE(csv.find(",8,bad,\n"), std::string::npos);
}

// The data counts up from '0' in ASCII order to 'Z', which is 43 characters, and then starts
// again. So characters 40 to 44 are "XYZ01", and 32 characters end at 'O'.
TEST(TransmitData, CreatedDataRepeatsTheRunOf43Characters) {
    EXPECT_EQ(CreatePacketData(0), "");
    EXPECT_EQ(CreatePacketData(3), "012");
    const std::string run = CreatePacketData(45);
    EXPECT_EQ(run.size(), 45u);
    EXPECT_EQ(run.substr(40), "XYZ01");
    EXPECT_EQ(CreatePacketData(32), "0123456789:;<=>?@ABCDEFGHIJKLMNO");
}

// A line reaching 59 characters gets "\r\n" after it, so 60 characters leave one on the next line.
// Both "\n" and "\r" restart the count, so "ab\ncd" is unchanged. In the last case only the 59
// characters after "\r" get the break.
TEST(TransmitData, LongLinesBreakAfter59Characters) {
    const std::string a59(59, 'a');
    EXPECT_EQ(BreakPacketLines(a59), a59 + "\r\n");
    EXPECT_EQ(BreakPacketLines(std::string(60, 'a')), a59 + "\r\na");
    EXPECT_EQ(BreakPacketLines("ab\ncd"), "ab\ncd");
    EXPECT_EQ(BreakPacketLines(std::string(58, 'a') + "\r" + a59),
              std::string(58, 'a') + "\r" + a59 + "\r\n");
}

// 50000 bytes is the largest size that loads, one byte more gives TooLarge, and an empty file
// loads as Ok.
TEST(TransmitData, FilesUpTo50000BytesLoadAndStopAtAZeroByte) {
    CTempFolder folder;
    const struct {
        std::size_t size;
        SPacketFile::Status status;
    } cases[] = {{50000, SPacketFile::Status::Ok},
                 {50001, SPacketFile::Status::TooLarge},
                 {0, SPacketFile::Status::Ok}};
    for (const auto& c : cases) {
        const auto path = folder.Path() / ("f" + std::to_string(c.size) + ".txt");
        std::ofstream(path, std::ios::binary) << std::string(c.size, 'x');
        const SPacketFile file = LoadPacketFile(path);
        EXPECT_EQ(file.status, c.status) << c.size;
        if (c.status == SPacketFile::Status::Ok) {
            EXPECT_EQ(file.size, c.size);
            EXPECT_EQ(file.text.size(), c.size);
        }
    }
    const auto zero = folder.Path() / "zero.txt";
    // The text stops at the zero byte, but size still reports all 5 bytes of the file.
    std::ofstream(zero, std::ios::binary) << std::string("ab\0cd", 5);
    const SPacketFile file = LoadPacketFile(zero);
    EXPECT_EQ(file.text, "ab");
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(LoadPacketFile(folder.Path() / "missing.txt").status,
              SPacketFile::Status::Unreadable);
}

TEST(ApiTxFrame, AddressesAndFrameData) {
    using Bytes = std::vector<std::uint8_t>;
    // The 16-bit form starts with 0x01 and the 64-bit form with 0x00. Each is followed by 0x01,
    // the address bytes most significant first, 0x00 and the payload. Addresses are read as
    // hexadecimal in either case, so "1A2b" is 0x1A2B.
    SApiTxFrame f = BuildTxFrame(false, "1A2b", "hi");
    EXPECT_EQ(f.destination16, 0x1A2B);
    EXPECT_EQ(f.FrameData(), (Bytes{0x01, 0x01, 0x1A, 0x2B, 0x00, 'h', 'i'}));
    f = BuildTxFrame(true, "0013A20040A1B2C3", "");
    EXPECT_EQ(f.destination64, 0x0013A20040A1B2C3ULL);
    EXPECT_EQ(f.FrameData(),
              (Bytes{0x00, 0x01, 0x00, 0x13, 0xA2, 0x00, 0x40, 0xA1, 0xB2, 0xC3, 0x00}));
    // Reading stops at the first character that is no digit; none gives 0.
    EXPECT_EQ(BuildTxFrame(false, "12G4", "").destination16, 0x12);
    EXPECT_EQ(BuildTxFrame(false, "", "").destination16, 0);
    EXPECT_EQ(BuildTxFrame(true, "zz", "").destination64, 0u);
}

}  // namespace
