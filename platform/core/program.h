// What an entry point needs to start the program: the platform around the
// program's entry, and the two texts of the box shown when even the first
// window cannot be made.
#pragma once
#include <string>

namespace trez {

// Starts the platform around a program entry: makes the application object,
// runs the entry, reports a start-up failure (exit code 1), and cleans up so
// that no window or tray icon outlives the program.
int RunProgram(const std::string& program_path, int (*entry)());

// Application title from the program file's path.
std::string TitleFromPath(const std::string& path);
// The error box's text: a full stop is added after a last character above '.'.
std::string ErrorBoxText(const std::string& message);

}  // namespace trez
