// Starts the program on the X11 desktop.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "platform/core/program.h"
#include "platform/x11/x11_backend.h"
#include "src/trezvanik.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnSignal(int) {
    int saved = errno;
    [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], "q", 1);
    errno = saved;
}

void DrainSignalPipe() {
    char buf[16];
    while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answer = trez::AnswerCommandLine(argc, argv); !answer.run) {
        return trez::PrintCommandLineAnswer(answer);
    }
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::fprintf(stderr, "trezvanik: no X display to run on (DISPLAY is not set)\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "trezvanik: cannot open the X display \"%s\"\n", name);
        return 1;
    }
    trez::x11::X11Backend::InstallErrorHandlers();

    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("trezvanik: pipe");
        XCloseDisplay(display);
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    int code = 0;
    {
        trez::x11::X11Backend backend(display);
        // A termination signal ends the program the way closing its task-bar
        // entry does, so its icons leave the tray; the loop does it, not the
        // handler.
        backend.WatchFd(g_signal_pipe[0], [&backend] {
            DrainSignalPipe();
            backend.Core().RequestAppClose();
        });
        trez::SetBackend(&backend);
        code = trez::RunProgram(argv[0], &trezvanik);
        trez::SetBackend(nullptr);
    }
    return code;
}
