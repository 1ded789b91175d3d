// Failing and closing message windows a test does not expect.
#include "support/UnexpectedWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

std::function<void()> FailOnMessageWindows(CScriptedHost& host, std::function<void()> also) {
    return [&host, also = std::move(also)] {
        if (also)
            also();
        for (const auto& window : host.Windows()) {
            if (!window->open || window->closePressed)
                continue;
            // Its title and first line say what it waits for.
            const std::string text = window->text.substr(0, window->text.find_first_of("\r\n"));
            ADD_FAILURE() << "a message window waits for a user: \"" << window->title
                          << "\": " << text;
            window->closePressed = true;
        }
    };
}
