#pragma once

namespace pf {

// The program's main loop as the platform starts it: the application (the one installed,
// or a plain one) gets the nib "MainMenu" when one is registered (owner: the
// application), the files named on the command line (arguments not starting with "-"),
// termination by signal, and runs until it terminates. Answers the exit status.
int applicationMain(int argc, char* argv[]);

}  // namespace pf
