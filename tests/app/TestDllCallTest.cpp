// The exported test entry point.
#include <gtest/gtest.h>

#include "support/ScriptedHost.h"

// C linkage makes this declaration match the exported symbol's unmangled name.
extern "C" void* TestDLLCAll(void* pointer);

TEST(TestDllCall, ShowsItsMessageAndReturnsThePointer) {
    CScriptedHost host;
    // Installing the scripted host records the message box instead of showing one.
    CHostScope scope(host);
    int value = 7;
    EXPECT_EQ(TestDLLCAll(&value), &value);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Test DLLCLL success");
    EXPECT_EQ(host.Messages()[0].caption, "Korvane");
}
