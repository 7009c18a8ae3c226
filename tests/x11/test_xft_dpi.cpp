// The screen's resolution as desktops publish it: the Xft.dpi line of the
// root window's resource string, 96 when there is no usable one.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/x11/x11_backend.h"

namespace {

// The text in `what` is printed when a row fails, so it has to tell that row from the others. The
// views point at string literals, which live as long as the program.
struct Case {
    const char* what;
    std::string_view resources;
    int dpi;
};

// A refused value gives 96 and is not pulled to the nearest limit: 12 lies under the smallest
// accepted 24 and 1e6 over the largest accepted 960, and both expect 96. Fractions go to the
// nearest whole number, so 120.4 gives 120 and 143.6 gives 144.
const Case kCases[] = {
    {"as xrdb leaves it", "Xft.dpi:\t192\n", 192},
    {"the last line without its newline", "Xft.dpi:\t120", 120},
    {"fractional, rounded down", "Xft.dpi:\t120.4\n", 120},
    {"fractional, rounded up", "Xft.dpi:\t143.6\n", 144},
    {"among other resources",
     "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\nXft.hintstyle:\thintslight\n", 144},
    {"set twice: the later wins", "Xft.dpi:\t120\nXft.dpi:\t144\n", 144},
    {"absent", "Xcursor.theme:\tAdwaita\nXft.antialias:\t1\n", 96},
    {"no resources at all", "", 96},
    {"an empty value", "Xft.dpi:\n", 96},
    {"blanks only", "Xft.dpi: \t \n", 96},
    {"negative", "Xft.dpi:\t-192\n", 96},
    {"zero", "Xft.dpi:\t0\n", 96},
    {"too small to be a screen", "Xft.dpi:\t12\n", 96},
    {"garbage", "Xft.dpi:\thigh\n", 96},
    {"not a number", "Xft.dpi:\tnan\n", 96},
    {"infinite", "Xft.dpi:\tinf\n", 96},
    {"absurdly large", "Xft.dpi:\t99999999999999999999999\n", 96},
    {"beyond any screen", "Xft.dpi:\t1e6\n", 96},
    {"the largest accepted", "Xft.dpi:\t960\n", 960},
    {"the smallest accepted", "Xft.dpi:\t24\n", 24},
    {"a longer name", "Xft.dpiX:\t192\n", 96},
    {"a longer name, then the real one", "Xft.dpiX:\t192\nXft.dpi:\t120\n", 120},
    {"another program's dpi", "Xterm.dpi:\t192\n", 96},
    {"no colon", "Xft.dpi 192\n", 96},
    {"a comment", "! Xft.dpi:\t192\n", 96},
    {"blanks around the name and value", "  Xft.dpi \t:  192  \n", 192},
    {"a carriage return before the newline", "Xft.dpi:\t192\r\nXft.antialias:\t1\r\n", 192},
};

TEST(XftDpi, EachResourceStringGivesTheResolutionToUse) {
    // EXPECT and not ASSERT, so a failing row does not hide the results of the rows after it.
    for (const Case& c : kCases) EXPECT_EQ(trez::x11::ParseXftDpi(c.resources), c.dpi) << c.what;
}

}  // namespace
