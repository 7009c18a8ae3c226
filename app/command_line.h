// The Linux program's command line: --help, --version and the choice of
// desktop backend, nothing else.
#pragma once

#include <string>

namespace trez {

// What the arguments ask for. When `run` is false the program prints `out`
// and `err` and exits with `exit_code` before it touches a display.
struct CommandLineAnswer {
    bool run = true;
    int exit_code = 0;
    std::string out;
    std::string err;
    // "x11" or "wayland" when the user chose; empty: chosen by the session.
    std::string backend;
};

CommandLineAnswer AnswerCommandLine(int argc, const char* const* argv);

// Prints an answer that does not run the program; returns the exit code,
// 1 when standard output could not be written.
int PrintCommandLineAnswer(const CommandLineAnswer& answer);

}  // namespace trez
