// What scaling a form to the screen's resolution keeps (form_scaling.cpp).
#pragma once
#include <vector>

#include "platform/core/vcl.h"

namespace trez {

// A form's sizes as its layout (or constructor) gave them, kept so that a
// change of the screen's resolution scales from them and never from an
// already rounded result.
struct DesignGeometry {
    int pixels_per_inch = 96;
    int text_height = 13;
    int font_height = -11;
    struct Control {
        TControl* control = nullptr;
        int left = 0, top = 0, width = 0, height = 0;
        int font_height = -11;
        Image picture;  // TImage only
    };
    std::vector<Control> controls;
};

}  // namespace trez
