// Starts the program on the Windows desktop.
#include "platform/core/program.h"
#include "platform/core/vcl.h"  // SWindowCreate: the stop box when no window can be made
#include "platform/win32/win32_backend.h"
#include "src/trezvanik.h"

int main(int, char** argv) {
    const std::string path = argv[0] ? argv[0] : "trezvanik";
    int code = 0;
    try {
        trez::win32::Win32Backend backend;
        trez::SetBackend(&backend);
        code = trez::RunProgram(path, &trezvanik);
        trez::SetBackend(nullptr);
    } catch (const trez::win32::native::SystemError&) {
        // Not even the application window: the system's own box says so.
        trez::SetBackend(nullptr);
        trez::win32::native::StopBox(trez::TitleFromPath(path), trez::ErrorBoxText(SWindowCreate));
        code = 1;
    }
    return code;
}
