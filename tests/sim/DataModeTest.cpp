// Transparent data coming back from the far end (echoed, scripted or sent by the test), and
// the modem lines of the null-modem and manual models.
#include <gtest/gtest.h>

#include "SimFixture.h"
#include "serial/SerialDevice.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test below runs once for every transport that SIM_TRANSPORTS(DataMode) instantiates; Start,
// host, modem and Record come from SimModemTest.
class DataMode : public SimModemTest {};

TEST_P(DataMode, SilentByDefaultEchoOnRequest) {
    Start(FastConfig());
    host.Send("abc");
    // Before echo is switched on, the modem takes the data in but sends nothing back, so this
    // bounded read must come back empty.
    EXPECT_TRUE(host.ReadBytes(1, 200).empty());
    modem->SetDataMode(SimDataMode::Echo);
    // The bytes include NUL, DEL, a high-bit byte and a carriage return, so echo must hand each
    // one back unchanged and must not treat any of them as text or as a line end.
    const Bytes data{0x00, 0x7F, 0x80, 0x0D, 'x'};
    host.Send(data);
    EXPECT_EQ(host.ReadBytes(data.size()), data);
    // RadioData holds the unechoed "abc" as well as the echoed bytes, so the record keeps
    // everything the host sent, whether or not it came back.
    EXPECT_EQ(Record().RadioData(), std::string("abc") + std::string(data.begin(), data.end()));
}

TEST_P(DataMode, ScriptedAnswersAndDataFromTheFarEnd) {
    Start(FastConfig());
    std::string heard;
    // The responder sees each piece of data and returns the reply to send back. An empty reply
    // sends nothing, which is why "other" gets no answer. heard is captured by reference, so it
    // must stay alive while the modem can still call the responder.
    modem->SetDataResponder([&heard](const std::string& data) {
        heard += data;
        return data == "ping" ? std::string("pong\r") : std::string();
    });
    host.Send("ping");
    EXPECT_EQ(host.ReadLine(), "pong\r");
    host.Send("other");
    EXPECT_TRUE(host.ReadBytes(1, 200).empty());
    EXPECT_EQ(heard, "pingother");
    // SendData puts bytes on the line as if they came from the far end, with no host data to
    // prompt them.
    modem->SendData("from afar");
    EXPECT_EQ(host.ReadBytes(9), Bytes({'f', 'r', 'o', 'm', ' ', 'a', 'f', 'a', 'r'}));
}

SIM_TRANSPORTS(DataMode);

// The null modem and manual lines need the in-process backend: a pty carries no lines.
TEST(SimLines, NullModemFollowsTheHostsRtsAndDtr) {
    auto modem = std::make_shared<CSimModem>(FastConfig());
    // In the null-modem model the host's RTS drives its CTS, and its DTR drives both DSR and CD,
    // as the checks below trace one line at a time.
    modem->SetLineModel(SimLineModel::NullModem);
    CSimLink link(modem, SimTransport::InProcess);
    CSimHost host;
    ASSERT_TRUE(host.Open(link.PortName()));
    CCommPort& port = host.Port();
    EXPECT_EQ(port.GetCts(), 1);
    EXPECT_EQ(port.GetDsr(), 1);
    EXPECT_EQ(port.GetCd(), 1);
    port.LowerRts();
    EXPECT_EQ(port.GetCts(), 0);
    EXPECT_EQ(port.GetDsr(), 1);
    port.LowerDtr();
    EXPECT_EQ(port.GetDsr(), 0);
    EXPECT_EQ(port.GetCd(), 0);
    port.RaiseRts();
    EXPECT_EQ(port.GetCts(), 1);

    // With the mask holding only kStatusCd, CTS and DSR read 0 and CD reads 1, and none of them
    // follows the host's RTS or DTR.
    modem->SetManualLines(kStatusCd);
    EXPECT_EQ(port.GetCts(), 0);
    EXPECT_EQ(port.GetDsr(), 0);
    EXPECT_EQ(port.GetCd(), 1);
    port.RaiseDtr();
    EXPECT_EQ(port.GetDsr(), 0) << "manual lines do not follow the host";
    // Going back to the modem model ends the manual mask's hold, so CTS and DSR read 1 again.
    modem->SetLineModel(SimLineModel::Modem);
    EXPECT_EQ(port.GetCts(), 1);
    EXPECT_EQ(port.GetDsr(), 1);
}

}  // namespace
