// The platform around a program entry: its title, its error texts, and its
// start and end.
#include "platform/core/codepage.h"
#include "platform/core/internal.h"
#include "platform/core/resources.h"

TApplication* Application = nullptr;

namespace trez {

std::string TitleFromPath(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i) name[i] = Cp1252ToLower(name[i]);
    return name;
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

namespace {

bool g_cleaning = false;

// What the program's end undoes: its icons leave the notification area, its
// windows are destroyed.
void CleanUp() {
    g_cleaning = true;
    RemoveAllTrayIcons();
    delete Application;
    Application = nullptr;
    ClearQueue();
    g_cleaning = false;
}

}  // namespace

int EndSession() {
    // Already ending normally (the shell can call in while an icon is
    // removed): what is left goes with the backend.
    if (Application && !g_cleaning) CleanUp();
    return 0;
}

int RunProgram(const std::string& program_path, int (*entry)()) {
    Application = new TApplication();
    Application->Title = TitleFromPath(program_path);
    try {
        if (HasResource("MAINICON.ico")) Application->IconImage = DecodeIco(FindResource("MAINICON.ico"));
    } catch (const std::exception&) {
        // The program runs on without an application icon.
    }
    int code = 0;
    try {
        code = entry();
    } catch (const std::exception& e) {
        Application->ShowException(e.what());
        code = 1;
    }
    CleanUp();
    return code;
}

}  // namespace trez
