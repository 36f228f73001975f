// The program: environment, servers, the kiosk window and the event loop.
#pragma once

namespace shell {
// Runs the whole program; returns the process exit status after the window closes.
int run(int argc, char** argv);
}  // namespace shell
