// The dialogs on screens of other resolutions than the layouts' 96.
#include "tests/scenario/scenario.h"

using scenario::Program;
using trez::Rect;

namespace {

struct Sizes {
    int dpi;
    int box_w, box_h, text_h;  // message box, its text's height
    int about_w, about_h;      // the About box unrolled
    int farewell_w, farewell_h;
};

// At 120 and 144 dpi the font's own strikes set the ratio (16/13, 20/13);
// at 192 the 8-point strike doubled makes it exactly 2.
constexpr Sizes kSizes[] = {
    {96, 224, 92, 13, 214, 152, 309, 230},
    {120, 276, 113, 16, 263, 187, 397, 296},
    {144, 345, 142, 20, 329, 234, 464, 345},
    {192, 448, 184, 26, 428, 304, 618, 460},
};

Rect Centred(const Rect& on, TForm* f) {
    const int left = on.left + (on.Width() - f->Width()) / 2, top = on.top + (on.Height() - f->Height()) / 2;
    return {left, top, left + f->Width(), top + f->Height()};
}
Rect Outer(TForm* f) { return {f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height()}; }

// The part of a window's picture under a control, as its own image.
trez::Image Under(Program& p, TForm* f, const Rect& r) {
    const trez::Canvas& c = p.Win(f).canvas;
    trez::Image out;
    out.width = r.Width();
    out.height = r.Height();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.pixels.push_back(c.At(x, y));
    return out;
}

}  // namespace

SCENARIO(Scaling, EveryDialogAtEachResolution) {
    Rect error_box96;
    for (const Sizes& s : kSizes) {
        SCOPED_TRACE(s.dpi);
        Program p;
        p.sim().pixels_per_inch = s.dpi;
        p.sim().fail_window_creation_at = 2;  // an error box at start-up
        p.Start();
        auto boxes = p.ErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        const Rect error_box = p.Win(boxes[0]).client;
        EXPECT_EQ(Outer(boxes[0]), Centred({0, 0, 1024, 768}, boxes[0]));
        if (s.dpi == 96) error_box96 = error_box;
        if (s.dpi == 192) {
            EXPECT_EQ(error_box.Width(), 2 * error_box96.Width());
            EXPECT_EQ(error_box.Height(), 2 * error_box96.Height());
        }
        p.DismissError(boxes[0]);

        p.Left(Form8);
        ASSERT_TRUE(p.Shown(Form88));
        EXPECT_EQ(p.Win(Form88).client.Width(), s.box_w);
        EXPECT_EQ(p.Win(Form88).client.Height(), s.box_h);
        EXPECT_EQ(Form88->Label1->Height, s.text_h);
        EXPECT_EQ(Outer(Form88), Centred({0, 0, 1024, 768}, Form88));
        EXPECT_LE(Form88->Button1->BoundsRect().bottom, s.box_h);
        p.Press(Form88, Form88->Button1);

        // The About box unrolls to its full scaled height in 76 steps and
        // shows its lower pictures and its button.
        p.Left(Form1);
        ASSERT_TRUE(p.Shown(about));
        const auto& heights = p.Win(about).heights;
        ASSERT_EQ(heights.size(), 77u);
        EXPECT_EQ(heights.front(), 1);
        for (int i = 1; i <= 76; ++i) EXPECT_EQ(heights[i], MulDiv(2 * i, s.text_h, 13)) << i;  // the layout's factor
        EXPECT_EQ(p.Win(about).client.Width(), s.about_w);
        EXPECT_EQ(p.Win(about).client.Height(), s.about_h);
        for (TControl* c : {static_cast<TControl*>(about->Image1), static_cast<TControl*>(about->Image2),
                            static_cast<TControl*>(about->da)})
            EXPECT_LE(c->BoundsRect().bottom, s.about_h + MulDiv(1, s.text_h, 13)) << c->Name;  // the layout's 1 px overhang
        p.Press(about, about->da);
        EXPECT_FALSE(p.Shown(about));
        EXPECT_EQ(heights.size(), 77u + 76u);
        EXPECT_EQ(heights.back(), 0);

        p.Right(Form1);
        ASSERT_TRUE(p.Shown(soviet));
        EXPECT_EQ(p.Win(soviet).client.Width(), s.farewell_w);
        EXPECT_EQ(p.Win(soviet).client.Height(), s.farewell_h);
        EXPECT_EQ(Outer(soviet), Centred({0, 0, 1024, 768}, soviet));
        EXPECT_LE(soviet->Button1->BoundsRect().bottom, s.farewell_h);
    }
}

// Where the ratio is whole, the pictures, the stop icon and the text are
// the 96-dpi pixels doubled.
SCENARIO(Scaling, At192DpiPicturesAndTextAreThe96DpiPixelsDoubled) {
    struct Shot {
        trez::Image about_pictures[3], text, stop_icon;
    } shots[2];
    for (int i = 0; i < 2; ++i) {
        Program p;
        p.sim().pixels_per_inch = i == 0 ? 96 : 192;
        p.sim().fail_window_creation_at = 2;
        p.Start();
        TForm* box = p.ErrorBoxes().at(0);
        auto* icon = dynamic_cast<TImage*>(box->FindComponent("Image1"));
        ASSERT_NE(icon, nullptr);
        shots[i].stop_icon = Under(p, box, icon->BoundsRect());
        p.DismissError(box);
        p.Left(Form8);
        shots[i].text = Under(p, Form88, Form88->Label1->BoundsRect());
        p.Press(Form88, Form88->Button1);
        p.Left(Form1);
        int k = 0;
        // What the box shows of each picture, left of the button (its
        // bevel stays one pixel wide).
        for (TImage* img : {about->Image7, about->Image1, about->Image2}) {
            Rect r = img->BoundsRect().Intersect({0, 0, about->ClientWidth(), about->ClientHeight()});
            if (r.Intersect(about->da->BoundsRect()).Width() > 0) r.right = about->da->Left;
            shots[i].about_pictures[k++] = Under(p, about, r);
        }
        p.Press(about, about->da);  // the roll-up's height lives on into the next run
    }
    auto doubled = [](const trez::Image& im) { return trez::ResizeImage(im, im.width * 2, im.height * 2); };
    for (int k = 0; k < 3; ++k) EXPECT_EQ(shots[1].about_pictures[k], doubled(shots[0].about_pictures[k])) << k;
    EXPECT_EQ(shots[1].text, doubled(shots[0].text));
    EXPECT_EQ(shots[1].stop_icon, doubled(shots[0].stop_icon));
}

SCENARIO(Scaling, AChangedResolutionAppliesAtTheNextShowing) {
    Program p;
    p.Start();
    p.Left(Form8);
    EXPECT_EQ(p.Win(Form88).client.Width(), 224);
    p.sim().pixels_per_inch = 192;
    p.Press(Form88, Form88->Button1);  // a shown box keeps its size
    EXPECT_EQ(p.Win(Form88).client.Width(), 224);
    p.Left(Form7);
    EXPECT_EQ(p.Win(Form88).client.Width(), 448);
    EXPECT_EQ(p.Win(Form88).client.Height(), 184);
    EXPECT_EQ(Form88->Label1->Height, 26);
    EXPECT_EQ(Outer(Form88), Centred({0, 0, 1024, 768}, Form88)) << "centred again at its new size";
    p.Press(Form88, Form88->Button1);

    const trez::Image picture96 = about->Image7->Picture();
    p.Left(Form1);
    EXPECT_EQ(p.Win(about).client.Height(), 304);
    p.Press(about, about->da);
    // And back: the layout's own sizes, not a twice-rounded copy.
    p.sim().pixels_per_inch = 96;
    p.Left(Form1);
    EXPECT_EQ(p.Win(about).client.Width(), 214);
    EXPECT_EQ(p.Win(about).client.Height(), 152);
    EXPECT_EQ(about->Image7->BoundsRect(), (Rect{10, 0, 10 + 193, 81}));
    EXPECT_EQ(about->Image7->Picture(), picture96);
}

SCENARIO(Scaling, CentredOnThePrimaryMonitorAndNeverOffIt) {
    Program p;
    p.sim().screen_width = 2048;
    p.sim().primary_monitor = {1024, 0, 2048, 768};  // the right one of two
    p.Start();
    p.Left(Form8);
    EXPECT_EQ(Outer(Form88), Centred({1024, 0, 2048, 768}, Form88));
    p.Press(Form88, Form88->Button1);

    // A monitor smaller than the box: its top-left corner stays on it.
    Program q;
    q.sim().pixels_per_inch = 192;
    q.sim().screen_width = 800;
    q.sim().primary_monitor = {200, 100, 700, 500};
    q.Start();
    q.Right(Form1);
    EXPECT_EQ(soviet->Left(), 200);
    EXPECT_EQ(soviet->Top(), 100);
}
