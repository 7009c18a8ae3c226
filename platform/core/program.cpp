// The platform around a program entry: its title, its error texts, and its
// start and end.
#include "platform/core/internal.h"
#include "platform/core/resources.h"

TApplication* Application = nullptr;

namespace trez {

std::string TitleFromPath(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // Windows-1252 upper-case letters, the multiplication sign excepted.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) name[i] = static_cast<char>(c + 32);
        else if (c == 0x8A || c == 0x8C || c == 0x8E) name[i] = static_cast<char>(c + 16);
        else if (c == 0x9F) name[i] = static_cast<char>(0xFF);
    }
    return name;
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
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
    RemoveAllTrayIcons();
    delete Application;
    Application = nullptr;
    ClearQueue();
    return code;
}

}  // namespace trez
