// The classic widget looks, painted on a canvas.
#pragma once
#include <string>
#include <string_view>

#include "platform/core/canvas.h"
#include "platform/core/font.h"

namespace trez {

// '&' marks the next character as an accelerator (underlined, '&' not shown);
// '&&' shows one '&'.
std::string StripAccelerators(std::string_view caption);
int AcceleratedTextWidth(const Font& f, std::string_view caption);
void DrawAcceleratedText(Canvas& c, const Font& f, int x, int y, std::string_view caption, Pixel color,
                         const Rect& clip);

// The classic 3D push button, caption centred, with a dotted focus mark and the
// dark outer frame of the focused button.
void DrawButton(Canvas& c, const Rect& r, const Font& f, std::string_view caption, bool pressed, bool focused,
                const Rect& clip);

// The 32x32 stop icon of the error box.
void DrawStopIcon(Canvas& c, int x, int y, const Rect& clip);

}  // namespace trez
