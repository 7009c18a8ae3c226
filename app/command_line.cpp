/*
 * Turns the arguments into a CommandLineAnswer and, when the program is not to run, prints it.
 * Parsing writes nothing itself: texts gather in `out` and `err` beside the exit code, so the
 * caller can test `run` first. A refused argument gives code 2 with its reason and the usage text
 * in `err`; printing returns that code unless standard output fails.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#ifndef TREZ_VERSION
#error "TREZ_VERSION must name the program's version"
#endif

namespace trez {
namespace {

constexpr std::string_view kUsage =
    "Usage: trezvanik [--backend=x11|wayland] [--help | --version]\n"
    "Puts seven medals and a command icon into the notification area.\n"
    "\n"
    "  --backend=x11      draw through the X display (DISPLAY), even in a\n"
    "                     Wayland session\n"
    "  --backend=wayland  talk to the Wayland compositor (WAYLAND_DISPLAY)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Without --backend a reachable Wayland compositor is used, else DISPLAY.\n"
    "Without an argument it runs until Smalin in the farewell dialog, or\n"
    "SIGTERM, SIGINT or SIGHUP, ends it.\n"
    "\n"
    "Manual page: trezvanik(6). Documentation: /usr/share/doc/trezvanik/\n";

CommandLineAnswer Refuse(std::string_view arg) {
    CommandLineAnswer a;
    a.run = false;
    a.exit_code = 2;
    // A lone "-" counts as an option here, an empty argument as an unexpected one, shown as ''.
    a.err = std::string(arg.starts_with('-') ? "trezvanik: unrecognized option '"
                                             : "trezvanik: unexpected argument '") +
            std::string(arg) + "'\n" + std::string(kUsage);
    return a;
}

}  // namespace

CommandLineAnswer AnswerCommandLine(int argc, const char* const* argv) {
    // Every argument is looked at first, so a wrong one is reported even
    // after --help.
    CommandLineAnswer a;
    std::string_view first;  // the first of --help and --version
    for (int i = 1; i < argc; ++i) {
        // A string_view must not be built from a null pointer; a null entry becomes empty and ends
        // in Refuse.
        const std::string_view arg = argv[i] ? argv[i] : "";
        constexpr std::string_view kBackend = "--backend=";
        if (arg.starts_with(kBackend)) {
            // "--backend=" with nothing after it is refused below, so an empty `backend` in the
            // answer still means that the user did not choose.
            const std::string_view name = arg.substr(kBackend.size());
            if (name != "x11" && name != "wayland") {
                CommandLineAnswer bad;
                bad.run = false;
                bad.exit_code = 2;
                bad.err = "trezvanik: unknown backend '" + std::string(name) + "' (x11 or wayland)\n" +
                          std::string(kUsage);
                return bad;
            }
            // The last choice wins: "--backend=x11 --backend=wayland" gives "wayland".
            a.backend = std::string(name);
        } else if (arg == "--help" || arg == "--version") {
            if (first.empty()) first = arg;
        } else {
            return Refuse(arg);
        }
    }
    if (first.empty()) {
        return a;
    }
    a.run = false;
    if (first == "--help") {
        a.out = kUsage;
    } else {
        a.out = "trezvanik " TREZ_VERSION "\n";
    }
    return a;
}

int PrintCommandLineAnswer(const CommandLineAnswer& answer) {
    std::fputs(answer.err.c_str(), stderr);
    // The text may only reach stdio's buffer here; the flush below is what brings a write error to
    // light.
    std::fputs(answer.out.c_str(), stdout);
    // A full disk or a closed pipe is not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("trezvanik: cannot write to standard output\n", stderr);
        return 1;
    }
    return answer.exit_code;
}

}  // namespace trez
