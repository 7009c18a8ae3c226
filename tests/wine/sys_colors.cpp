// Prints the system's colours of the numbers given (COLOR_BTNFACE is 15),
// "r g b" a line: what any program of the prefix is told, so that a test
// compares the program's pixels with the system's and not with a constant.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        COLORREF c = GetSysColor(std::atoi(argv[i]));
        std::printf("%d %d %d\n", GetRValue(c), GetGValue(c), GetBValue(c));
    }
    return 0;
}
