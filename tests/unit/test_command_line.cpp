// The Linux program's arguments: what runs, what prints where, which exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Takes args by value so the program path can be put in front as argv[0]. The messages expected
// below still begin with the bare program name, not this path. No null pointer follows the last
// argument, so the count alone marks the end.
trez::CommandLineAnswer Answer(std::vector<const char*> args) {
    args.insert(args.begin(), "/usr/bin/trezvanik");
    return trez::AnswerCommandLine(static_cast<int>(args.size()), args.data());
}

// Keeps the newline. Without one, npos + 1 wraps to 0 and the result is empty, so a missing line
// end fails the comparison.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n') + 1); }

}  // namespace

TEST(CommandLine, NoArgumentRunsTheProgram) {
    const auto a = Answer({});
    EXPECT_TRUE(a.run);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, "");
}

TEST(CommandLine, HelpAndVersionPrintOnStandardOutput) {
    struct Case {
        std::vector<const char*> args;
        std::string first_line;
    } cases[] = {
        {{"--help"}, "Usage: trezvanik [--backend=x11|wayland] [--help | --version]\n"},
        {{"--version"}, "trezvanik " TREZ_VERSION "\n"},
        {{"--help", "--version"}, "Usage: trezvanik [--backend=x11|wayland] [--help | --version]\n"},  // the first one asked
        {{"--version", "--help"}, "trezvanik " TREZ_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const auto a = Answer(c.args);
        EXPECT_FALSE(a.run) << c.first_line;
        EXPECT_EQ(a.exit_code, 0) << c.first_line;
        EXPECT_EQ(FirstLine(a.out), c.first_line);
        EXPECT_EQ(a.err, "") << c.first_line;
    }
    // The version is the whole output, not just its first line.
    EXPECT_EQ(Answer({"--version"}).out, "trezvanik " TREZ_VERSION "\n");
    // Where to read on: the manual page and the installed documentation.
    EXPECT_NE(Answer({"--help"}).out.find("trezvanik(6)"), std::string::npos);
    EXPECT_NE(Answer({"--help"}).out.find("/usr/share/doc/trezvanik/"), std::string::npos);
}

// Every argument is checked, even after --help or --version. A leading dash makes it an option, so
// "--" is rejected as one, while an empty string counts as a plain argument.
TEST(CommandLine, AnyOtherArgumentIsAnErrorWithTheUsage) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "trezvanik: unrecognized option '--bogus'\n"},
        {{"-h"}, "trezvanik: unrecognized option '-h'\n"},
        {{"--help=1"}, "trezvanik: unrecognized option '--help=1'\n"},
        {{"--"}, "trezvanik: unrecognized option '--'\n"},
        {{"medal"}, "trezvanik: unexpected argument 'medal'\n"},
        {{""}, "trezvanik: unexpected argument ''\n"},
        // A wrong argument is not hidden behind a good one.
        {{"--help", "--verbose"}, "trezvanik: unrecognized option '--verbose'\n"},
        {{"--version", "x"}, "trezvanik: unexpected argument 'x'\n"},
    };
    // Errors repeat the help text after their own line, so it is taken from --help instead of
    // being copied here.
    const std::string usage = Answer({"--help"}).out;
    for (const auto& c : cases) {
        const auto a = Answer(c.args);
        EXPECT_FALSE(a.run) << c.error;
        EXPECT_EQ(a.exit_code, 2) << c.error;
        EXPECT_EQ(a.out, "") << c.error;
        EXPECT_EQ(a.err, c.error + usage);
    }
}

// The value must match exactly, including case, and --backend without = is an unknown option. A
// valid choice prints nothing by itself, and a later one replaces it; --version still ends the run
// with exit code 0.
TEST(CommandLine, BackendIsChosenByHand) {
    struct Case {
        std::vector<const char*> args;
        bool run;
        int exit_code;
        std::string backend, error;
    } cases[] = {
        {{"--backend=x11"}, true, 0, "x11", ""},
        {{"--backend=wayland"}, true, 0, "wayland", ""},
        {{"--backend=x11", "--backend=wayland"}, true, 0, "wayland", ""},  // the last one said
        {{"--backend=wayland", "--version"}, false, 0, "wayland", ""},
        {{"--backend=gtk"}, false, 2, "", "trezvanik: unknown backend 'gtk' (x11 or wayland)\n"},
        {{"--backend="}, false, 2, "", "trezvanik: unknown backend '' (x11 or wayland)\n"},
        {{"--backend"}, false, 2, "", "trezvanik: unrecognized option '--backend'\n"},
        {{"--backend=X11"}, false, 2, "", "trezvanik: unknown backend 'X11' (x11 or wayland)\n"},
    };
    const std::string usage = Answer({"--help"}).out;
    for (const auto& c : cases) {
        const auto a = Answer(c.args);
        EXPECT_EQ(a.run, c.run) << c.args[0];
        EXPECT_EQ(a.exit_code, c.exit_code) << c.args[0];
        // The backend matters only when the program goes on to run, so the value in the --version
        // row is not compared.
        if (c.run) {
            EXPECT_EQ(a.backend, c.backend) << c.args[0];
        }
        // An empty error in the table means standard error must stay empty, without the usage
        // text.
        EXPECT_EQ(a.err, c.error.empty() ? "" : c.error + usage) << c.args[0];
    }
}
