// The contact sheet goes through the class library's own PNG writer.
#include "artwork.h"
#include "platform/core/png.h"

namespace art {

Bytes EncodePng(const Picture& picture) {
    trez::Canvas canvas(picture.width, picture.height, 0);
    const trez::Rect all = canvas.Bounds();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.At(x, y);
            canvas.Put(x, y, trez::Rgb(c.r, c.g, c.b), all);
        }
    auto bytes = trez::EncodePng(canvas);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace art
