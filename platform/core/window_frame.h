// The classic frame round a window's client area (border, title bar, close
// box), for a window system that draws none: a backend composes it round the
// client area's pixels and asks HitFrame what a press on it means.
#pragma once
#include "platform/core/backend.h"

namespace trez {

enum class FramePart { Client, Caption, CloseBox, Border };

// The frame of a window at an integer multiple of the classic size. All
// rectangles are in the outer window's pixels; a borderless window's frame
// is its client area alone.
struct DrawnFrame {
    FrameMetrics edges;  // outer minus client
    int outer_width = 0, outer_height = 0;
    Rect client;
    Rect caption;    // the title bar; empty when there is none
    Rect close_box;  // empty unless the window system's close is offered
};

DrawnFrame LayOutFrame(const WindowParams& p, int client_width, int client_height, int scale);
FramePart HitFrame(const DrawnFrame& f, int x, int y);

// Paints the frame on `c`, a canvas of the outer size, leaving the client
// area's pixels as they are. `active`: the window has the focus.
void PaintFrame(Canvas& c, const DrawnFrame& f, const WindowParams& p, int scale, bool active,
                bool close_pressed);

}  // namespace trez
