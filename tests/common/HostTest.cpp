// The host seam: the console host never blocks, the host scope restores the previous host.
#include "common/Host.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/ConsoleHost.h"
#include "support/ScriptedHost.h"

TEST(ConsoleHost, AnswersWithoutAskingAndWritesOneLine) {
    // tmpfile gives a read-write stream that vanishes on close, so the written lines can be read
    // back.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    CConsoleHost host(stream);
    // Every answer is the one that needs no user: Ok for Ok, Cancel wherever Cancel is offered,
    // and otherwise No.
    EXPECT_EQ(host.MessageBox("Done.\r\n", "Notice", MsgButtons::Ok, MsgIcon::None), MsgAnswer::Ok);
    EXPECT_EQ(host.MessageBox("Retry?", "Error", MsgButtons::RetryCancel, MsgIcon::Error),
              MsgAnswer::Cancel);
    EXPECT_EQ(host.MessageBox("Update?", "Question", MsgButtons::YesNo, MsgIcon::Question),
              MsgAnswer::No);
    EXPECT_EQ(host.MessageBox("Save?", "Question", MsgButtons::YesNoCancel, MsgIcon::Question),
              MsgAnswer::Cancel);
    std::rewind(stream);
    char buffer[512] = {};
    // The buffer is zero-filled and at most 511 bytes are read, leaving room for its final zero.
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    // Each message becomes one line made of the prefix, the caption and the text; the first text's
    // trailing \r\n ends up as a single newline.
    EXPECT_EQ(std::string(buffer, n),
              "korvane: Notice: Done.\nkorvane: Error: Retry?\nkorvane: Question: Update?\n"
              "korvane: Question: Save?\n");
}

TEST(HostScope, InstallsAndRestores) {
    CScriptedHost outer, inner;
    CHostScope outerScope(outer);
    {
        CHostScope innerScope(inner);
        // Script queues the answers the scripted host returns, here one Retry for the next box.
        inner.Script({MsgAnswer::Retry});
        EXPECT_EQ(Host().MessageBox("a", "b", MsgButtons::RetryCancel), MsgAnswer::Retry);
    }
    // After innerScope is destroyed, Host() is the outer host again, so this message is recorded
    // only by outer.
    Host().MessageBox("c", "d");
    ASSERT_EQ(inner.Messages().size(), 1u);
    ASSERT_EQ(outer.Messages().size(), 1u);
    EXPECT_EQ(outer.Messages()[0].text, "c");
    EXPECT_EQ(outer.Messages()[0].caption, "d");
}
