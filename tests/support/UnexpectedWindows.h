// A dispatch hook for logic tests on the scripted host: a message window that opens while the
// test expects none fails the test with its title and text and has its Close pressed, so an
// operation that would wait for a user (the Action Required prompt of a modem that does not
// answer) ends at once instead of running into the test time-out.
#pragma once

#include <functional>

#include "support/ScriptedHost.h"

// also runs first at every dispatch (a test's own look at the windows or controls).
std::function<void()> FailOnMessageWindows(CScriptedHost& host, std::function<void()> also = {});
