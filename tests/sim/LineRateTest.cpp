// A host whose baud rate differs from the modem's: the modem knows both rates over either
// transport and logs the mismatch; the bytes themselves still pass unchanged.
#include "SimFixture.h"

namespace {

class LineRate : public SimModemTest {};

TEST_P(LineRate, MismatchIsLoggedWhenTheHostRateDiffers) {
    SPortSettings fast;
    fast.baudRate = 19200;
    Start(FastConfig(), fast);
    host.Send("x");
    std::optional<SSimEvent> mismatch = Record().WaitForEvent(SimEventKind::RateMismatch, kWait);
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->detail, "host 19200 baud, modem 9600 baud");

    ASSERT_TRUE(host.Port().ApplySettings(SPortSettings{}));
    host.Send("y");
    ASSERT_TRUE(Record().WaitForRadioData(2, kWait));
    EXPECT_EQ(Record().EventCount(SimEventKind::RateMismatch), 1u);

    ASSERT_TRUE(host.Port().ApplySettings(fast));
    host.Send("z");
    ASSERT_TRUE(Record().WaitForEvent(SimEventKind::RateMismatch, kWait, 1));
    ASSERT_TRUE(Record().WaitForRadioData(3, kWait));
    EXPECT_EQ(Record().RadioData(), "xyz");
}

SIM_TRANSPORTS(LineRate);

}  // namespace
