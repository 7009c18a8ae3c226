// The About box's photographs, rendered: each medal is a stack of parts
// (ribbon, links, body, centre), each part a signed-distance shape with a
// relief height, lit from the upper left with a studio reflection for metal
// and a woven texture for cloth, supersampled and dropped on white paper.
#include <functional>
#include <vector>

#include "artwork.h"
#include "detmath.h"

namespace art {
namespace {

using namespace dm;

// A place in the picture, in pixels: x grows to the right and y downwards, so a smaller y is
// higher up.
struct V2 {
    double x, y;
};
// Channels run from 0 to 1 for a surface, but a highlight may push them above 1 while light is
// added up; Render clamps only when it makes bytes.
struct Col {
    double r, g, b;
};
Col operator*(Col c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Col MixC(Col a, Col b, double t) { return a * (1 - t) + b * t; }

constexpr Col kGold{0.93, 0.72, 0.30};
constexpr Col kBronze{0.72, 0.45, 0.26};
constexpr Col kSilver{0.82, 0.83, 0.86};
constexpr Col kWhiteEnamel{0.95, 0.95, 0.93};
constexpr Col kRedEnamel{0.78, 0.07, 0.08};
constexpr Col kBlueEnamel{0.10, 0.22, 0.68};
constexpr Col kGreenEnamel{0.08, 0.45, 0.20};
constexpr Col kDarkEnamel{0.20, 0.05, 0.06};
constexpr Col kRedCloth{0.80, 0.10, 0.12};
constexpr Col kWhiteCloth{0.93, 0.92, 0.88};
constexpr Col kYellowCloth{0.95, 0.78, 0.15};
constexpr Col kBlackCloth{0.08, 0.07, 0.08};
constexpr Col kGreenCloth{0.10, 0.48, 0.22};
constexpr Col kPurpleCloth{0.45, 0.12, 0.45};
constexpr Col kSkyCloth{0.45, 0.70, 0.90};
constexpr Col kBlueCloth{0.12, 0.22, 0.62};
constexpr Col kCrimsonCloth{0.55, 0.04, 0.10};

// Selects the lighting formula in Shade, and in the pieces whether the colour gets metal grain.
enum class Kind { Cloth, Metal, Enamel };

struct Look {
    Col albedo;
    Kind kind;
};

// One layer of a medal, described by functions of a place in the picture. Only differences of the
// height matter, as Render takes slopes from it. The bounds also clip: a place outside them is not
// part of the layer, whatever sdf says, so they must enclose the shape.
struct Part {
    double x0, y0, x1, y1;  // bounds, for speed
    std::function<double(V2)> sdf;
    std::function<double(V2)> height;
    std::function<Look(V2)> look;
};

// ---- Shapes (signed distance in pixels, negative inside)

double Len(double x, double y) { return Sqrt(x * x + y * y); }

double SdCircle(V2 p, V2 c, double r) { return Len(p.x - c.x, p.y - c.y) - r; }

// Distance is counted in radii and scaled by the smaller one. With radii 3 and 2.6, a point 3.3 to
// the right has k = 1.1 and gives 0.26, where the true distance is 0.3.
double SdEllipse(V2 p, V2 c, double rx, double ry) {
    // Scaled circle distance: close enough near the outline, which is all we use.
    const double k = Len((p.x - c.x) / rx, (p.y - c.y) / ry);
    return (k - 1) * (rx < ry ? rx : ry);
}

// Folds the point into one corner by symmetry. Outside, the result is the length of the
// overshoots; inside, it is the distance to the nearest side, negated. For a box from (0, 0) to
// (10, 4), the point (13, 8) overshoots by 3 and 4 and gives 5, and (5, 1) gives -1.
double SdBox(V2 p, double x0, double y0, double x1, double y1) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    const double dx = (p.x > cx ? p.x - cx : cx - p.x) - hx, dy = (p.y > cy ? p.y - cy : cy - p.y) - hy;
    const double ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
    const double in = dx > dy ? dx : dy;
    return Len(ox, oy) + (in < 0 ? in : 0);
}

// Takes the distance to the nearest edge and the sign from counting edges crossed to the right of
// the point, an odd count being inside. The outline may run either way round and closes itself,
// since j starts at the last vertex.
double SdPolygon(V2 p, const std::vector<V2>& v) {
    double best = 1e9;
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const V2 a = v[j], b = v[i];
        const double ex = b.x - a.x, ey = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
        // The nearest place on the edge as a fraction of its length, clamped so that a point
        // beyond an end measures to the vertex.
        const double t = Clamp((wx * ex + wy * ey) / (ex * ex + ey * ey));
        const double d = Len(wx - ex * t, wy - ey * t);
        if (d < best) best = d;
        // The strict comparison on both ends counts a vertex at exactly this height once and not
        // twice. It also rejects horizontal edges, so ey is not zero when it divides.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * ex / ey) inside = !inside;
    }
    return inside ? -best : best;
}

// Outer and inner vertices alternate, beginning with an outer one straight up, because y grows
// downwards. The turn is in radians, clockwise on the picture; kPi / points moves the rays into
// the former gaps.
std::vector<V2> Star(V2 c, double outer, double inner, int points, double turn = 0) {
    std::vector<V2> v;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = -kPi / 2 + turn + i * kPi / points;
        const double r = i % 2 ? inner : outer;
        v.push_back({c.x + r * Cos(a), c.y + r * Sin(a)});
    }
    return v;
}

// A ribbon: straight sides from the top, then a taper to a width or a point.
std::vector<V2> RibbonOutline(double cx, double top, double halfWidth, double taperAt, double bottom,
                              double bottomHalf) {
    std::vector<V2> v = {{cx - halfWidth, top}, {cx + halfWidth, top}, {cx + halfWidth, taperAt}};
    // A bottom half-width of zero needs a single tip vertex, since two vertices there would
    // coincide.
    if (bottomHalf > 0) {
        v.push_back({cx + bottomHalf, bottom});
        v.push_back({cx - bottomHalf, bottom});
    } else {
        v.push_back({cx, bottom});
    }
    v.push_back({cx - halfWidth, taperAt});
    return v;
}

double Bevel(double d, double width, double h) { return h * Smooth(0, width, -d); }

// ---- Materials

struct Stripes {
    // Colours across the ribbon, left to right, each with its relative width.
    std::vector<std::pair<double, Col>> bands;
    // Widths are only relative: bands of 2, 9 and 2 change colour at 2/13 and 11/13 of the ribbon.
    // The list must not be empty.
    Col At(double u) const {  // u in [0, 1]
        double total = 0;
        for (auto& b : bands) total += b.first;
        double acc = 0;
        for (auto& b : bands) {
            acc += b.first / total;
            if (u < acc) return b.second;
        }
        // Reached at u = 1, or when rounding leaves the running sum just short of it.
        return bands.back().second;
    }
};

// Grain and patina so that no two pixels of metal are quite alike.
Col MetalTone(Col base, V2 p, std::uint32_t seed) {
    // The weights add up to 1, so n stays in [0, 1) and the tone between 0.86 and 1.08 of the
    // base. The seed after the given one is used too.
    const double n = Noise(p.x * 0.9, p.y * 0.9, seed) * 0.6 + Noise(p.x * 3.1, p.y * 3.1, seed + 1) * 0.4;
    return base * (0.86 + 0.22 * n);
}

struct Scene {
    int width, height;
    // The order decides what covers what: Render stops at the first part that holds a point, and a
    // part is shaded only by parts before it.
    std::vector<Part> parts;  // front first
    // Feeds the noise of the finished pixels only; the parts carry seeds of their own.
    std::uint32_t seed;
};

constexpr double kLx = -0.48, kLy = -0.62, kLz = 0.62;  // unit vector, light from upper left

// Expects a unit normal, with z pointing at the viewer. Results may exceed 1.
Col Shade(const Look& look, double nx, double ny, double nz) {
    // How squarely the surface faces the light: 0.62 for a flat one, 0 for one turned away.
    const double diff = Clamp(nx * kLx + ny * kLy + nz * kLz);
    // The line of sight (0, 0, 1) mirrored in the normal. The closer it comes to the light, the
    // stronger the highlight.
    const double rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
    const double rl = Clamp(rx * kLx + ry * kLy + rz * kLz);
    // Repeated squaring keeps to plain multiplication, so the pictures do not depend on a
    // library's pow. Higher powers make smaller highlights: 0.9 falls to about 0.43 at the eighth
    // and 0.03 at the 32nd.
    const double r2 = rl * rl, r4 = r2 * r2, r8 = r4 * r4, r16 = r8 * r8, r32 = r16 * r16;
    switch (look.kind) {
        case Kind::Cloth:
            // Cloth has only a wide, faint highlight; the floor of 0.32 keeps folds turned away
            // from the light from going black.
            return look.albedo * (0.32 + 0.78 * diff) + Col{1, 1, 1} * (0.05 * r4);
        case Kind::Enamel:
            // The 32nd power puts a small, hard white glint on an otherwise evenly lit colour.
            return look.albedo * (0.52 + 0.55 * diff) + Col{1, 1, 1} * (0.75 * r32);
        case Kind::Metal: {
            // A studio: bright above and to the left, dark below.
            const double env = Clamp(0.45 + 0.55 * (-ry * 0.8 - rx * 0.5) + 0.25 * rz);
            // Metal takes its brightness from the reflected studio instead of the diffuse term. A
            // flat piece has env = 0.45 + 0.25 = 0.70 and so shows 0.845 of its colour.
            const Col body = look.albedo * (0.18 + 0.95 * env);
            // Only about half way to white, so that highlights on gold stay yellowish.
            const Col sheen = MixC(look.albedo, Col{1, 1, 1}, 0.55);
            return body + sheen * (0.9 * r16 + 0.35 * r4 * r4);
        }
    }
    return look.albedo;
}

// Takes 16 samples in each pixel. A sample finds the frontmost part, lights it by the slope of its
// height and darkens it by the parts lying over it; the mean then gets a little noise. All noise
// comes from hashes of place and seed, so repeated runs give the same picture.
Picture Render(const Scene& scene) {
    constexpr int kSs = 4;  // samples per side of a pixel
    constexpr double kEps = 0.3;
    constexpr double kShadowX = 1.3, kShadowY = 1.8;
    Picture pic;
    pic.width = scene.width;
    pic.height = scene.height;
    pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height);
    for (int py = 0; py < scene.height; ++py)
        for (int px = 0; px < scene.width; ++px) {
            Col sum{0, 0, 0};
            for (int sy = 0; sy < kSs; ++sy)
                for (int sx = 0; sx < kSs; ++sx) {
                    // Samples sit in the middle of their sub-squares, at 0.125, 0.375, 0.625 and
                    // 0.875 of the pixel.
                    const V2 p{px + (sx + 0.5) / kSs, py + (sy + 0.5) / kSs};
                    // Shadows fall right and down, away from the light. Looking back by the shadow
                    // offset tells whether something there casts one here.
                    const V2 q{p.x - kShadowX, p.y - kShadowY};
                    auto near = [](const Part& part, V2 at, double m) {
                        return at.x >= part.x0 - m && at.x <= part.x1 + m && at.y >= part.y0 - m && at.y <= part.y1 + m;
                    };
                    // Shadow of everything in front of what we see, soft-edged.
                    auto shadowFrom = [&](size_t upto) {
                        double s = 0;
                        for (size_t j = 0; j < upto; ++j) {
                            const Part& part = scene.parts[j];
                            // The margin is wider than the 1.6 pixels over which a shadow fades
                            // outside a shape, so the cheap bounds test does not cut the soft
                            // edge.
                            if (!near(part, q, 2.5)) continue;
                            const double d = part.sdf(q);
                            // The limits are given in falling order, which turns the step round: 0
                            // from 1.6 pixels outside, about 0.61 on the outline and 1 from 1.2
                            // pixels inside.
                            const double k = Smooth(1.6, -1.2, d);
                            // The strongest shadow wins. Adding them up would draw dark patches
                            // where stacked parts overlap.
                            if (k > s) s = k;
                        }
                        return s;
                    };
                    size_t hit = scene.parts.size();
                    for (size_t i = 0; i < scene.parts.size(); ++i) {
                        const Part& part = scene.parts[i];
                        // The bounds are tested first because sdf may walk a whole polygon.
                        if (near(part, p, 0) && part.sdf(p) < 0) {
                            hit = i;
                            break;
                        }
                    }
                    if (hit == scene.parts.size()) {
                        // On bare paper every part may cast a shadow; the darkest is 0.78 of
                        // white.
                        const double s = shadowFrom(scene.parts.size());
                        sum = sum + Col{1, 1, 1} * (1 - 0.22 * s);
                        continue;
                    }
                    const Part& part = scene.parts[hit];
                    // The slope is measured 0.3 pixels to either side, so height is also called
                    // just outside a part and has to give a sensible value there.
                    const double hx = part.height({p.x + kEps, p.y}) - part.height({p.x - kEps, p.y});
                    const double hy = part.height({p.x, p.y + kEps}) - part.height({p.x, p.y - kEps});
                    // The normal of a height field is (-dh/dx, -dh/dy, 1). With z at 1 its length
                    // cannot be zero, so the division below holds.
                    double nx = -hx / (2 * kEps), ny = -hy / (2 * kEps), nz = 1;
                    const double inv = 1 / Len(Len(nx, ny), nz);
                    nx *= inv, ny *= inv, nz *= inv;
                    const Col c = Shade(part.look(p), nx, ny, nz);
                    // Only parts before `hit` count, so a part does not shade itself. The deepest
                    // shadow leaves 0.65 of the light.
                    sum = sum + c * (1 - 0.35 * shadowFrom(hit));
                }
            Col c = sum * (1.0 / (kSs * kSs));
            // A little sensor noise where there is something to photograph.
            const double n = (Hash(px, py, scene.seed) - 0.5) * 0.024;
            auto to8 = [&](double v, std::uint32_t channel) {
                // Nearly white values skip the noise, so unshadowed paper stays exactly 255 and
                // has no specks.
                const double w = v >= 0.985 ? v : v + n + (Hash(px, py, scene.seed + channel) - 0.5) * 0.012;
                // The half makes the cast round to nearest. After the clamp the sum is at most
                // 255.5, which still becomes 255.
                const double s = Clamp(w) * 255 + 0.5;
                return static_cast<std::uint8_t>(s);
            };
            pic.At(px, py) = {to8(c.r, 1), to8(c.g, 2), to8(c.b, 3)};
        }
    return pic;
}

// ---- Building blocks of medals

Part Box(double x0, double y0, double x1, double y1, std::function<double(V2)> sdf, std::function<double(V2)> height,
         std::function<Look(V2)> look) {
    // The four numbers are only the bounds for Render; the shape itself comes from sdf.
    return Part{x0, y0, x1, y1, std::move(sdf), std::move(height), std::move(look)};
}

// A hanging ribbon with woven texture, soft folds and rolled edges.
Part Ribbon(std::vector<V2> outline, Stripes stripes, std::uint32_t seed, double zigzag = 0) {
    // Bounds come from the outline, so they always fit it. They also set the scale of the stripes,
    // which run from the leftmost to the rightmost vertex and do not narrow with a taper.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (auto& v : outline) {
        x0 = v.x < x0 ? v.x : x0, x1 = v.x > x1 ? v.x : x1;
        y0 = v.y < y0 ? v.y : y0, y1 = v.y > y1 ? v.y : y1;
    }
    // Captured by copy, here and in the other builders: the functions are kept in the Part and run
    // long after the arguments are gone.
    auto sdf = [outline](V2 p) { return SdPolygon(p, outline); };
    auto height = [outline, x0, x1, seed, zigzag](V2 p) {
        const double u = (p.x - x0) / (x1 - x0);
        double h = Bevel(SdPolygon(p, outline), 1.5, 1.2);
        h += 0.9 * Sin(u * kPi * 2.3 + 0.7) + 0.35 * Sin(p.y * 0.21 + u * 5);  // folds
        h += 0.10 * Sin(p.y * kPi * 1.6);                                       // weft
        // Stretched noise, with cells about 0.67 pixels wide and 2.5 high, gives threads running
        // down the ribbon.
        h += 0.25 * Noise(p.x * 1.5, p.y * 0.4, seed);
        if (zigzag > 0) {
            const double t = p.x / zigzag;
            // A triangle wave from 0 up to 0.5 and back over each `zigzag` pixels. It shifts the
            // ridges below up and down, by at most 2.1 pixels for a zigzag of 3, which bends them
            // into chevrons.
            const double tri = t - Floor(t) < 0.5 ? t - Floor(t) : 1 - (t - Floor(t));
            h += 0.35 * Sin((p.y + tri * zigzag * 1.4) * kPi * 0.9);
        }
        return h;
    };
    auto look = [stripes, x0, x1, seed](V2 p) {
        const double u = Clamp((p.x - x0) / (x1 - x0));
        Col c = stripes.At(u);
        // Varies the tone from 0.92 to 1.04. The separate seed keeps the colour from following the
        // bumps of the relief.
        c = c * (0.92 + 0.12 * Noise(p.x * 2.0, p.y * 0.6, seed + 7));
        return Look{c, Kind::Cloth};
    };
    return Box(x0, y0, x1, y1, sdf, height, look);
}

// A metal (or enamelled) piece of a given shape with a bevelled edge and a dome.
Part Piece(double x0, double y0, double x1, double y1, std::function<double(V2)> sdf, Col albedo, Kind kind,
           std::uint32_t seed, double bevel = 1.6, double dome = 0, V2 domeCentre = {0, 0}, double domeR = 1) {
    auto height = [sdf, bevel, dome, domeCentre, domeR](V2 p) {
        // The edge rises 1.4 times its width, so a wider bevel is higher but equally steep.
        double h = Bevel(sdf(p), bevel, bevel * 1.4);
        // The dome is added only on request; without it domeCentre and domeR are not used, so
        // their defaults do no harm.
        if (dome > 0) {
            const double r = Len(p.x - domeCentre.x, p.y - domeCentre.y) / domeR;
            // Falls with the square of the distance: a dome of 2.5 with radius 14 still has 1.875
            // at 7 pixels. The clamp holds it at zero beyond the radius, where it would otherwise
            // turn into a pit.
            h += dome * (1 - Clamp(r * r));
        }
        return h;
    };
    auto look = [albedo, kind, seed](V2 p) {
        return Look{kind == Kind::Metal ? MetalTone(albedo, p, seed) : albedo * (0.97 + 0.05 * Noise(p.x, p.y, seed)),
                    kind};
    };
    return Box(x0, y0, x1, y1, sdf, height, look);
}

// A round medal with a raised rim and a relief field of radial grooves.
Part Disc(V2 c, double r, Col metal, std::uint32_t seed, double rimWidth = 2.0) {
    auto sdf = [c, r](V2 p) { return SdCircle(p, c, r); };
    auto height = [c, r, rimWidth, seed](V2 p) {
        const double d = Len(p.x - c.x, p.y - c.y);
        double h = Bevel(d - r, 1.2, 1.6);
        // The raised rim is a rise times a fall. For r = 13.6 and rimWidth 2.2 it climbs from 10.4
        // to 11.4 pixels and drops from 12.6 to 13.6.
        h += 1.6 * Smooth(r - rimWidth - 1.0, r - rimWidth, d) * (1 - Smooth(r - 1.0, r, d));
        const double rr = d / r;
        // A shallow dome for the field, faded out over the pixel inside the rim so that it does
        // not lift the rim too.
        h += 2.0 * (1 - rr * rr) * Smooth(r - rimWidth, r - rimWidth - 1, d);
        const double a = Atan2(p.y - c.y, p.x - c.x);
        // The noise changes with the angle and more slowly along the radius, which makes grooves
        // run outwards.
        h += 0.25 * Noise(a * 6, d * 0.8, seed) * Smooth(r - rimWidth, r - rimWidth - 1.5, d);
        // Built once and shared by all discs, which works because it is a unit star and each disc
        // scales its points to it.
        static const auto emblem = Star({0, 0}, 1.0, 0.42, 5);
        const double e = SdPolygon({(p.x - c.x) / (r * 0.55), (p.y - c.y) / (r * 0.55)}, emblem);
        // This distance is in star radii, not pixels: at r = 13.6 one unit is 7.48 pixels, so the
        // emblem's slope of 0.2 is about 1.5 pixels wide.
        h += 1.3 * Smooth(0.05, -0.15, e);
        return h;
    };
    auto look = [metal, seed](V2 p) { return Look{MetalTone(metal, p, seed), Kind::Metal}; };
    return Box(c.x - r, c.y - r, c.x + r, c.y + r, sdf, height, look);
}

// Sharp-ridged star: each point has a lit and a shaded face.
Part RidgedStar(V2 c, double outer, double inner, int points, Col albedo, Kind kind, std::uint32_t seed,
                double turn = 0) {
    auto shape = Star(c, outer, inner, points, turn);
    auto sdf = [shape](V2 p) { return SdPolygon(p, shape); };
    auto height = [c, outer, shape, points, turn](V2 p) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        const double r = Len(dx, dy);
        // angle to the nearest ray
        const double a = Atan2(dy, dx) + kPi / 2 - turn;
        const double step = 2 * kPi / points;
        // The distance to the nearest ray in steps, from -0.5 to 0.5; the next line drops the
        // sign, so both sides of a ray are alike.
        double f = a / step - Floor(a / step + 0.5);
        f = f < 0 ? -f : f;
        // The height is greatest at the centre and along each ray. A quarter step off the ray the
        // factor is 0.6 and midway between rays 0.2; the sudden change of slope on the ray is the
        // sharp ridge.
        return 2.0 * (1 - r / outer) * (1 - 1.6 * f) + Bevel(SdPolygon(p, shape), 0.8, 0.6);
    };
    auto look = [albedo, kind, seed](V2 p) {
        return Look{kind == Kind::Metal ? MetalTone(albedo, p, seed) : albedo * (0.97 + 0.05 * Noise(p.x, p.y, seed)),
                    kind};
    };
    return Box(c.x - outer, c.y - outer, c.x + outer, c.y + outer, sdf, height, look);
}

// A cross whose arms widen towards their ends.
std::vector<V2> CrossPattee(V2 c, double arm, double root, double tip, double armY = -1, double rootY = -1,
                            double tipY = -1) {
    // Without an armY the upright arms copy the level ones. A caller that gives armY must give
    // rootY and tipY as well, or they stay at -1.
    if (armY < 0) armY = arm, rootY = root, tipY = tip;
    return {
        {c.x - root, c.y - rootY}, {c.x - tip, c.y - armY}, {c.x + tip, c.y - armY}, {c.x + root, c.y - rootY},
        {c.x + arm, c.y - tipY},   {c.x + arm, c.y + tipY}, {c.x + root, c.y + rootY}, {c.x + tip, c.y + armY},
        {c.x - tip, c.y + armY},   {c.x - root, c.y + rootY}, {c.x - arm, c.y + tipY}, {c.x - arm, c.y - tipY},
    };
}

// A cross with four pointed arms (each ends in a point on the centre line).
std::vector<V2> CrossPointed(V2 c, double arm, double root, double tip, double shoulder) {
    // Each arm leaves the middle at half-width `root`, widens to `tip` at the distance `shoulder`
    // and closes to a point at `arm`, so shoulder must be less than arm. With 13, 2, 5 and 9 the
    // last 4 pixels form the point.
    return {
        {c.x - root, c.y - root},       {c.x - tip, c.y - shoulder},     {c.x, c.y - arm},
        {c.x + tip, c.y - shoulder},    {c.x + root, c.y - root},        {c.x + shoulder, c.y - tip},
        {c.x + arm, c.y},               {c.x + shoulder, c.y + tip},     {c.x + root, c.y + root},
        {c.x + tip, c.y + shoulder},    {c.x, c.y + arm},                {c.x - tip, c.y + shoulder},
        {c.x - root, c.y + root},       {c.x - shoulder, c.y + tip},     {c.x - arm, c.y},
        {c.x - shoulder, c.y - tip},
    };
}

// A Piece of any outline, with the bounds taken from its vertices. c and r place the dome only and
// do not move the shape.
Part PolyPiece(std::vector<V2> shape, Col albedo, Kind kind, std::uint32_t seed, double bevel, double dome, V2 c,
               double r) {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (auto& v : shape) {
        x0 = v.x < x0 ? v.x : x0, x1 = v.x > x1 ? v.x : x1;
        y0 = v.y < y0 ? v.y : y0, y1 = v.y > y1 ? v.y : y1;
    }
    return Piece(
        x0, y0, x1, y1, [shape](V2 p) { return SdPolygon(p, shape); }, albedo, kind, seed, bevel, dome, c, r);
}

Part Ring(V2 c, double rx, double ry, double thick, Col metal, std::uint32_t seed) {
    auto sdf = [=](V2 p) {
        const double d = SdEllipse(p, c, rx, ry);
        // Folding the distance makes a band around the ellipse: a thickness of 1.4 reaches 0.7 to
        // each side, and the middle stays open for whatever lies behind.
        return (d < 0 ? -d : d) - thick / 2;
    };
    auto height = [=](V2 p) {
        const double d = SdEllipse(p, c, rx, ry);
        // 1 on the middle line and 0 at both edges. The clamp also keeps the root below from a
        // negative value when Render probes outside the ring.
        const double t = Clamp(1 - (d < 0 ? -d : d) / (thick / 2));
        // The root gives the round section of a wire, steep at the edges and level on top.
        return 1.8 * Sqrt(t);
    };
    auto look = [=](V2 p) { return Look{MetalTone(metal, p, seed), Kind::Metal}; };
    return Box(c.x - rx - thick, c.y - ry - thick, c.x + rx + thick, c.y + ry + thick, sdf, height, look);
}

// A wreath: a ring of leaves, each a small lens, alternately tilted.
Part Wreath(V2 c, double r, double leaf, Col colour, Kind kind, std::uint32_t seed) {
    // Has to be even for the tilts to alternate all the way round, since the tilt follows the
    // parity of the leaf's number.
    constexpr int kLeaves = 14;
    // Finds the leaf nearest by angle and measures in its own frame. The result is in leaf sizes,
    // -1 at the middle and 0 on the outline, with the place along the leaf handed back through
    // `along`.
    auto leafDist = [=](V2 p, double& along) {
        const double a = Atan2(p.y - c.y, p.x - c.x);
        const double step = 2 * kPi / kLeaves;
        // Runs from -7 to 7. Both ends mean the same leaf and both are odd, so it has one tilt on
        // either side of the seam in the angle.
        const double k = Floor(a / step + 0.5);
        const double la = k * step;
        const double ca = Cos(la), sa = Sin(la);
        const double dx = p.x - (c.x + r * ca), dy = p.y - (c.y + r * sa);
        const double t = dx * -sa + dy * ca;            // along the ring
        // Shearing by a fifth of t, one way for odd leaves and the other for even ones, tilts
        // them.
        const double n = dx * ca + dy * sa + (static_cast<long>(k) % 2 ? 0.5 : -0.5) * t * 0.4;  // across
        along = t;
        return Len(t / (leaf * 1.15), n / (leaf * 0.55)) - 1;
    };
    auto sdf = [=](V2 p) {
        double along;
        const double d = leafDist(p, along);
        const double band = Len(p.x - c.x, p.y - c.y) - r;
        // A thin ring 0.7 pixels to each side of the circle joins the leaves.
        const double stem = (band < 0 ? -band : band) - 0.7;
        // The smaller distance unites leaf and stem. The leaf's value is first scaled to roughly
        // pixels, so that the two compare and Render's shadow fade keeps its width.
        return (d * leaf * 0.5 < stem ? d * leaf * 0.5 : stem);
    };
    auto height = [=](V2 p) {
        double along;
        const double d = leafDist(p, along);
        // A cushion over each leaf plus a slope from one end to the other, which lights
        // neighbouring leaves differently around the ring.
        return 1.5 * Clamp(-d) + 0.3 * along / leaf;
    };
    auto look = [=](V2 p) {
        return Look{kind == Kind::Metal ? MetalTone(colour, p, seed) : colour * (0.9 + 0.2 * Noise(p.x, p.y, seed)),
                    kind};
    };
    return Box(c.x - r - leaf * 1.5, c.y - r - leaf * 1.5, c.x + r + leaf * 1.5, c.y + r + leaf * 1.5, sdf, height,
               look);
}

Part RectPiece(double x0, double y0, double x1, double y1, Col albedo, Kind kind, std::uint32_t seed,
               double bevel = 0.8) {
    return Piece(
        x0, y0, x1, y1, [=](V2 p) { return SdBox(p, x0, y0, x1, y1); }, albedo, kind, seed, bevel);
}

// A crown: a band with five points, each topped by a pearl.
Part Crown(double cx, double top, double w, double h, std::uint32_t seed) {
    // Runs from the lower left corner up the side, over the five points and down to the lower
    // right; the closing edge is the base.
    std::vector<V2> shape = {{cx - w / 2, top + h}, {cx - w / 2, top + h * 0.25}};
    for (int i = 0; i < 5; ++i) {
        // For w = 15 the points stand at -6, -3, 0, 3 and 6 from the centre, each 2.4 pixels wide
        // at its foot.
        const double x = cx - w / 2 + w * (i + 0.5) / 5;
        shape.push_back({x - w / 10 + 0.3, top + h * 0.55});
        // The second and fourth points are lower, by about 2 pixels for h = 11.
        shape.push_back({x, top + (i % 2 ? h * 0.18 : 0)});
        shape.push_back({x + w / 10 - 0.3, top + h * 0.55});
    }
    shape.push_back({cx + w / 2, top + h * 0.25});
    shape.push_back({cx + w / 2, top + h});
    auto sdf = [shape](V2 p) { return SdPolygon(p, shape); };
    auto height = [=](V2 p) {
        double h2 = Bevel(SdPolygon(p, shape), 1.0, 1.4);
        const double bandY = top + h * 0.75;
        h2 += 0.8 * Smooth(1.2, 0.2, p.y > bandY ? p.y - bandY : bandY - p.y);
        const double k = (p.x - cx) / 2.2;
        // Raises every other 1.1 pixels along the band, which gives a beaded edge.
        h2 += 0.5 * (k - Floor(k) < 0.5 ? 1 : 0) * Smooth(1.2, 0.2, p.y > bandY ? p.y - bandY : bandY - p.y);
        return h2;
    };
    auto look = [=](V2 p) {
        const double bandY = top + h * 0.75;
        // Three stones on the band, in the middle and 0.3 of the width to either side. They change
        // colour and material only, not the relief.
        const bool jewel = (p.y > bandY ? p.y - bandY : bandY - p.y) < 0.9 &&
                           (Len(p.x - cx, 0) < 0.9 || Len(p.x - cx - w * 0.3, 0) < 0.8 || Len(p.x - cx + w * 0.3, 0) < 0.8);
        if (jewel) return Look{kRedEnamel, Kind::Enamel};
        return Look{MetalTone(kGold, p, seed), Kind::Metal};
    };
    return Box(cx - w / 2, top, cx + w / 2, top + h, sdf, height, look);
}

// ---- The medals

void AddRedWhiteStripedBronze(Scene& s, double cx) {  // medal 1 of the top row
    Stripes st{{{1, kWhiteCloth},
                {1, kRedCloth},
                {1, kWhiteCloth},
                {1, kRedCloth},
                {1, kWhiteCloth},
                {1, kRedCloth},
                {1, kWhiteCloth},
                {1, kRedCloth},
                {1, kWhiteCloth}}};
    // In this and the medals below, what lies in front is pushed first. The disc starts at 37.9
    // and so hides the end of the link, which reaches 39.
    s.parts.push_back(Disc({cx, 51.5}, 13.6, kBronze, 11, 2.2));
    s.parts.push_back(RectPiece(cx - 3, 33.5, cx + 3, 39, kBronze, Kind::Metal, 12));
    s.parts.push_back(RectPiece(cx - 13, 29, cx + 13, 33.5, kGold, Kind::Metal, 13, 1.0));
    // Ends at 30, behind the bar that begins at 29, so its cut edge does not show.
    s.parts.push_back(Ribbon({{cx - 12.5, 0}, {cx + 12.5, 0}, {cx + 12.5, 30}, {cx - 12.5, 30}}, st, 14));
}

void AddRedRibbonBronzeCross(Scene& s, double cx) {
    Stripes st{{{3, kRedCloth}, {1, kWhiteCloth}, {2, kRedCloth}, {1, kWhiteCloth}, {3, kRedCloth}}};
    auto cross = CrossPattee({cx, 53}, 14, 2.6, 4.8, 14, 2.6, 4.8);
    // The centre boss must come before the cross, which would otherwise cover it.
    s.parts.push_back(Piece(
        cx - 3.5, 49.5, cx + 3.5, 56.5, [=](V2 p) { return SdCircle(p, {cx, 53}, 3.4); }, kGold, Kind::Metal, 21, 1.2,
        1.5, {cx, 53}, 3.4));
    s.parts.push_back(PolyPiece(cross, kBronze, Kind::Metal, 22, 2.2, 2.5, {cx, 53}, 14));
    s.parts.push_back(Ring({cx, 36.5}, 2.2, 2.2, 1.4, kBronze, 23));
    s.parts.push_back(Ribbon(RibbonOutline(cx, 0, 12.5, 20, 33, 5), st, 24));
}

void AddGreenRedStar(Scene& s, double cx, Col starColour, Col centre, std::uint32_t seed, double cy = 50.5,
                     double r = 13.6) {
    // The colours come from the caller, whatever the name says. The four parts use seed to seed +
    // 3.
    s.parts.push_back(Piece(
        cx - 4, cy - 4, cx + 4, cy + 4, [=](V2 p) { return SdCircle(p, {cx, cy}, 3.6); }, centre, Kind::Enamel, seed,
        1.0, 1.2, {cx, cy}, 3.6));
    s.parts.push_back(Ring({cx, cy}, 4.2, 4.2, 1.3, kGold, seed + 1));
    s.parts.push_back(RidgedStar({cx, cy}, r, r * 0.44, 5, starColour, Kind::Enamel, seed + 2));
    // A gold star behind the enamel one, turned by half a step, so that its rays show in the gaps.
    s.parts.push_back(RidgedStar({cx, cy + 0.5}, r * 0.92, r * 0.30, 5, kGold, Kind::Metal, seed + 3, kPi / 5));
}

void AddGreenRibbonWhiteStar(Scene& s, double cx) {
    Stripes st{{{2, kRedCloth}, {9, kGreenCloth}, {2, kRedCloth}}};
    AddGreenRedStar(s, cx, kWhiteEnamel, kDarkEnamel, 31, 51, 13.5);
    s.parts.push_back(Ring({cx, 33.5}, 3.0, 2.6, 1.5, kGold, 34));
    s.parts.push_back(Ribbon(RibbonOutline(cx, 0, 12, 18, 30, 4.5), st, 35));
}

void AddPurpleCrownStar(Scene& s, double cx) {
    const double cy = 50.5;
    s.parts.push_back(Piece(
        cx - 4, cy - 4, cx + 4, cy + 4, [=](V2 p) { return SdCircle(p, {cx, cy}, 3.8); }, kDarkEnamel, Kind::Enamel, 41,
        1.0, 1.0, {cx, cy}, 3.8));
    s.parts.push_back(Ring({cx, cy}, 4.5, 4.5, 1.2, kGold, 42));
    // Turned by half a step against the white star behind it. Its rays reach 8.8 pixels, past the
    // white star's notches at 6.2, and so fill them with green.
    s.parts.push_back(RidgedStar({cx, cy}, 8.8, 5.0, 8, kGreenEnamel, Kind::Enamel, 43, kPi / 8));
    s.parts.push_back(RidgedStar({cx, cy}, 14.5, 6.2, 8, kWhiteEnamel, Kind::Enamel, 44));
    s.parts.push_back(Ring({cx, 35}, 1.8, 1.6, 1.2, kGold, 45));
    s.parts.push_back(Crown(cx, 21.5, 15, 11, 46));
    Stripes st{{{1, kPurpleCloth}}};
    // Half-widths of 14, 11, 8 and 5 pixels make a stepped ribbon; the crown in front starts at
    // 21.5 and hides its lower end at 24.
    std::vector<V2> steps = {{cx - 14, 0}, {cx + 14, 0}, {cx + 14, 5}, {cx + 11, 5}, {cx + 11, 11}, {cx + 8, 11},
                             {cx + 8, 17}, {cx + 5, 17}, {cx + 5, 24}, {cx - 5, 24}, {cx - 5, 17}, {cx - 8, 17},
                             {cx - 8, 11}, {cx - 11, 11}, {cx - 11, 5}, {cx - 14, 5}};
    s.parts.push_back(Ribbon(steps, st, 47, 3.0));
}

void AddSkyWreathStar(Scene& s, double cx) {
    const double cy = 51.5;
    s.parts.push_back(Piece(
        cx - 4, cy - 4, cx + 4, cy + 4, [=](V2 p) { return SdCircle(p, {cx, cy}, 3.4); }, kBlueEnamel, Kind::Enamel, 51,
        1.0, 1.2, {cx, cy}, 3.4));
    s.parts.push_back(RidgedStar({cx, cy}, 8.5, 3.6, 4, kBlueEnamel, Kind::Enamel, 52, kPi / 4));
    s.parts.push_back(RidgedStar({cx, cy}, 13.5, 5.0, 4, kWhiteEnamel, Kind::Enamel, 53));
    s.parts.push_back(Wreath({cx, 27.5}, 5.0, 2.6, kGold, Kind::Metal, 54));
    Stripes st{{{2, kWhiteCloth}, {7, kSkyCloth}, {2, kWhiteCloth}}};
    // Two cut corners on each side stand in for a rounded end.
    std::vector<V2> round = {{cx - 12.5, 0}, {cx + 12.5, 0}, {cx + 12.5, 13}, {cx + 10, 17},
                             {cx + 6, 20},   {cx - 6, 20},   {cx - 10, 17},   {cx - 12.5, 13}};
    s.parts.push_back(Ribbon(round, st, 55));
}

void AddCrimsonSquareCross(Scene& s, double cx) {
    auto cross = CrossPattee({cx, 51}, 14.5, 2.8, 5.4);
    s.parts.push_back(Piece(
        cx - 3.5, 47.5, cx + 3.5, 54.5, [=](V2 p) { return SdCircle(p, {cx, 51}, 3.3); }, kDarkEnamel, Kind::Enamel,
        61, 1.0, 1.0, {cx, 51}, 3.3));
    s.parts.push_back(PolyPiece(cross, kBronze, Kind::Metal, 62, 2.0, 2.5, {cx, 51}, 14.5));
    s.parts.push_back(RectPiece(cx - 1.6, 29, cx + 1.6, 37, kGold, Kind::Metal, 63, 0.8));
    s.parts.push_back(RectPiece(cx - 14.5, 0, cx + 14.5, 3, kGold, Kind::Metal, 64, 0.9));
    // Covers 26 to 29.5, so the ribbon's end at 28 disappears behind it.
    s.parts.push_back(RectPiece(cx - 14.5, 26, cx + 14.5, 29.5, kGold, Kind::Metal, 65, 0.9));
    Stripes st{{{1, kCrimsonCloth}}};
    s.parts.push_back(Ribbon({{cx - 14, 0}, {cx + 14, 0}, {cx + 14, 28}, {cx - 14, 28}}, st, 66));
}

void AddStarOnWreath(Scene& s, double cx, double top, Col ribbonEdge) {
    // Red ribbon to a point, green wreath, white star with a red centre.
    const double cy = top + 47;
    // Takes seeds 71 to 74, so the wreath goes on at 75.
    AddGreenRedStar(s, cx, kWhiteEnamel, kRedEnamel, 71, cy, 14);
    s.parts.push_back(Wreath({cx, top + 29}, 5.5, 2.2, kGreenEnamel, Kind::Enamel, 75));
    Stripes st{{{1, ribbonEdge}, {8, kRedCloth}, {1, ribbonEdge}}};
    // A bottom half-width of 0 gives the pointed end; it stops 2 pixels above the wreath's centre,
    // inside the open ring.
    s.parts.push_back(Ribbon(RibbonOutline(cx, top, 13, top + 12, top + 27, 0), st, 76));
}

void AddRedCrossOnRibbon(Scene& s, double cx, double top) {
    const double cy = top + 47;
    auto cross = CrossPattee({cx, cy}, 14.0, 3.0, 5.6);
    s.parts.push_back(Piece(
        cx - 4, cy - 4, cx + 4, cy + 4, [=](V2 p) { return SdCircle(p, {cx, cy}, 3.6); }, kDarkEnamel, Kind::Enamel, 81,
        1.0, 1.0, {cx, cy}, 3.6));
    s.parts.push_back(Ring({cx, cy}, 4.3, 4.3, 1.2, kGold, 82));
    // A smaller red cross over the gold one leaves the gold as a border, 1.7 pixels wide at the
    // ends of the arms.
    auto inner = CrossPattee({cx, cy}, 12.3, 2.0, 4.2);
    s.parts.push_back(PolyPiece(inner, kRedEnamel, Kind::Enamel, 83, 1.2, 1.5, {cx, cy}, 13));
    s.parts.push_back(PolyPiece(cross, kGold, Kind::Metal, 84, 1.2, 1.5, {cx, cy}, 14));
    s.parts.push_back(Ring({cx, top + 30.5}, 2.2, 2.0, 1.3, kGold, 85));
    Stripes st{{{1, kBlackCloth}, {1, kYellowCloth}, {8, kRedCloth}, {1, kYellowCloth}, {1, kBlackCloth}}};
    s.parts.push_back(Ribbon(RibbonOutline(cx, top, 13.5, top + 18, top + 28, 6), st, 86));
}

void AddBlueCrossGoldRing(Scene& s, double cx, double top) {
    const double cy = top + 48;
    s.parts.push_back(Piece(
        cx - 4, cy - 4, cx + 4, cy + 4, [=](V2 p) { return SdCircle(p, {cx, cy}, 4.0); }, kGold, Kind::Metal, 91, 1.0,
        1.8, {cx, cy}, 4.0));
    auto cross = CrossPointed({cx, cy}, 13.0, 2.0, 5.0, 9.0);
    s.parts.push_back(PolyPiece(cross, kBlueEnamel, Kind::Enamel, 92, 1.6, 2.0, {cx, cy}, 13.5));
    // Slightly larger than the blue cross in front, to edge it in gold. The dome is 0, so the last
    // two arguments have no effect.
    s.parts.push_back(PolyPiece(CrossPointed({cx, cy}, 13.8, 2.5, 5.8, 9.3), kGold, Kind::Metal, 93, 0.8, 0, {cx, cy}, 1));
    s.parts.push_back(Ring({cx, top + 27.5}, 4.8, 3.8, 1.6, kGold, 94));
    Stripes st{{{1, kBlueCloth}, {1, kBlackCloth}, {3, kBlueCloth}, {1, kBlackCloth}, {3, kBlueCloth}, {1, kBlackCloth},
                {1, kBlueCloth}}};
    s.parts.push_back(Ribbon(RibbonOutline(cx, top, 13, top + 7, top + 23, 0), st, 95));
}

void AddStarredRibbonWreath(Scene& s, double cx, double top) {
    const double cy = top + 49;
    s.parts.push_back(RidgedStar({cx, cy}, 8.5, 3.8, 5, kGold, Kind::Metal, 101));
    s.parts.push_back(Piece(
        cx - 10, cy - 10, cx + 10, cy + 10, [=](V2 p) { return SdCircle(p, {cx, cy}, 9.5); }, kRedEnamel, Kind::Enamel,
        102, 1.0, 1.2, {cx, cy}, 9.5));
    // The leaves circle at 10.4, just outside the red disc of 9.5, which covers their inner edge.
    s.parts.push_back(Wreath({cx, cy}, 10.4, 2.5, kGreenEnamel, Kind::Enamel, 103));
    // Bar with wings.
    std::vector<V2> wings = {{cx - 12, top + 26}, {cx - 4, top + 28}, {cx + 4, top + 28}, {cx + 12, top + 26},
                             {cx + 8, top + 31},  {cx + 2, top + 32}, {cx + 2, top + 35}, {cx - 2, top + 35},
                             {cx - 2, top + 32},  {cx - 8, top + 31}};
    s.parts.push_back(PolyPiece(wings, kGold, Kind::Metal, 104, 1.0, 1.0, {cx, top + 29}, 10));
    Stripes st{{{1, kSkyCloth}}};
    Part ribbon = Ribbon({{cx - 12, top}, {cx + 12, top}, {cx + 12, top + 27}, {cx - 12, top + 27}}, st, 105);
    // The copy is needed: the new function calls it for the cloth between the stars, and calling
    // ribbon.look there would call itself.
    auto plain = ribbon.look;
    ribbon.look = [=](V2 p) {
        // small white stars strewn on a 6-pixel grid
        const double gx = (p.x - cx) / 6.0 + 0.5, gy = (p.y - top) / 6.0;
        // The place within a cell, measured from its middle. The half added to gx puts one column
        // of stars on the ribbon's centre line.
        const double fx = gx - Floor(gx) - 0.5, fy = gy - Floor(gy) - 0.5;
        const double lx = fx * 6, ly = fy * 6;
        // Only the colour changes, so the weave and folds run on through the stars. A radius of
        // 1.9 fits in the 3 pixels from the middle of a cell to its side.
        if (SdPolygon({lx, ly}, Star({0, 0}, 1.9, 0.8, 5)) < 0) return Look{kWhiteCloth, Kind::Cloth};
        return plain(p);
    };
    s.parts.push_back(ribbon);
}

}  // namespace

Picture RenderImage7() {
    // The centres below are spaced so that no medal covers another. A wider medal or a new one
    // needs the width and the centres worked out again.
    Scene s{191, 75, {}, 7};
    AddRedWhiteStripedBronze(s, 16);
    AddRedRibbonBronzeCross(s, 48);
    AddGreenRibbonWhiteStar(s, 80.5);
    AddPurpleCrownStar(s, 111.5);
    AddSkyWreathStar(s, 142);
    AddCrimsonSquareCross(s, 173);
    return Render(s);
}

Picture RenderImage1() {
    Scene s{75, 73, {}, 1};
    AddStarOnWreath(s, 20.5, 0, kRedCloth);
    AddRedCrossOnRibbon(s, 52, 0);
    return Render(s);
}

Picture RenderImage2() {
    // The medals start at 2 and not at the upper edge, so a strip of white paper shows above the
    // ribbons.
    Scene s{68, 72, {}, 2};
    AddBlueCrossGoldRing(s, 17.5, 2);
    AddStarredRibbonWreath(s, 44, 2);
    return Render(s);
}

}  // namespace art
