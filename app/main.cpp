// Starts the program on the Linux desktop: a Wayland compositor or an X
// display.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/command_line.h"
#include "app/desktop_choice.h"
#include "platform/core/program.h"
#include "platform/wayland/wayland_backend.h"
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

bool CatchSignals() {
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("trezvanik: pipe");
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    return true;
}

template <typename B>
int RunOn(B& backend, const char* argv0) {
    // A termination signal ends the program the way closing its task-bar
    // entry does, so its icons leave the tray; the loop does it, not the
    // handler.
    backend.WatchFd(g_signal_pipe[0], [&backend] {
        DrainSignalPipe();
        backend.Core().RequestAppClose();
    });
    trez::SetBackend(&backend);
    const int code = trez::RunProgram(argv0, &trezvanik);
    trez::SetBackend(nullptr);
    return code;
}

int RunOnWayland(const char* argv0) {
    // The program keeps no files: what a file-size limit stops here is the
    // windows' shared memory, and that is a paint skipped and said, not a
    // reason to be killed.
    signal(SIGXFSZ, SIG_IGN);
    auto backend = trez::wayland::WaylandBackend::Connect(nullptr);
    if (!backend || !CatchSignals()) return 1;
    return RunOn(*backend, argv0);
}

int RunOnX11(const char* argv0) {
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
    if (!CatchSignals()) {
        XCloseDisplay(display);
        return 1;
    }
    trez::x11::X11Backend backend(display);
    return RunOn(backend, argv0);
}

}  // namespace

int main(int argc, char** argv) {
    const auto answer = trez::AnswerCommandLine(argc, argv);
    if (!answer.run) return trez::PrintCommandLineAnswer(answer);
    // Asked only when the user did not choose: a look at a socket.
    const bool wayland = answer.backend.empty() && trez::WaylandReachable();
    if (trez::ChooseDesktop(answer.backend, wayland) == trez::Desktop::Wayland) return RunOnWayland(argv[0]);
    return RunOnX11(argv[0]);
}
