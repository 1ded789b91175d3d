// The command-line update run with a display: the question in a message box and the update
// dialog in its automatic mode.
#pragma once

struct SUpdateRunRequest;

// Returns the exit status, as the console run does.
int RunUpdateWithWindow(const SUpdateRunRequest& request);
