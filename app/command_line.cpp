#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#ifndef TREZ_VERSION
#error "TREZ_VERSION must name the program's version"
#endif

namespace trez {
namespace {

constexpr std::string_view kUsage =
    "Usage: trezvanik [--help | --version]\n"
    "Puts seven medals and a command icon into the notification area.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Without an argument it runs until Smalin in the farewell dialog, or\n"
    "SIGTERM, SIGINT or SIGHUP, ends it.\n"
    "\n"
    "Manual page: trezvanik(6). Documentation: /usr/share/doc/trezvanik/\n";

CommandLineAnswer Refuse(std::string_view arg) {
    CommandLineAnswer a;
    a.run = false;
    a.exit_code = 2;
    a.err = std::string(arg.starts_with('-') ? "trezvanik: unrecognized option '"
                                             : "trezvanik: unexpected argument '") +
            std::string(arg) + "'\n" + std::string(kUsage);
    return a;
}

}  // namespace

CommandLineAnswer AnswerCommandLine(int argc, const char* const* argv) {
    // Every argument is looked at first, so a wrong one is reported even
    // after --help.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg != "--help" && arg != "--version") {
            return Refuse(arg);
        }
    }
    CommandLineAnswer a;
    if (argc < 2) {
        return a;
    }
    a.run = false;
    if (std::string_view(argv[1]) == "--help") {
        a.out = kUsage;
    } else {
        a.out = "trezvanik " TREZ_VERSION "\n";
    }
    return a;
}

int PrintCommandLineAnswer(const CommandLineAnswer& answer) {
    std::fputs(answer.err.c_str(), stderr);
    std::fputs(answer.out.c_str(), stdout);
    // A full disk or a closed pipe is not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("trezvanik: cannot write to standard output\n", stderr);
        return 1;
    }
    return answer.exit_code;
}

}  // namespace trez
