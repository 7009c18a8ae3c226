// The system's named colours: a desktop theme's own, read from the backend,
// and read again when it reports a change.
#include "tests/scenario/scenario.h"

using scenario::Program;
using trez::Pixel;
using trez::Rgb;

namespace {

const Pixel kFace = Rgb(0, 0, 128), kText = Rgb(255, 255, 0), kButtonText = Rgb(0, 255, 0);
const Pixel kWhite = Rgb(255, 255, 255);

void HighContrast(trez::sim::SimBackend& sim, Pixel face, Pixel text, Pixel button_text) {
    sim.system_colors = {{clBtnFace, face},          {clWindowText, text},           {clBtnText, button_text},
                         {clBtnHighlight, Rgb(1, 1, 1)}, {clBtnShadow, Rgb(2, 2, 2)}, {cl3DDkShadow, Rgb(3, 3, 3)},
                         {clWindowFrame, Rgb(4, 4, 4)}};
}

// How many pixels of `c` inside `r` have colour `p`.
int Count(const trez::Canvas& c, const trez::Rect& r, Pixel p) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += c.At(x, y) == p;
    return n;
}

trez::Rect Bounds(TControl* c) { return {c->Left, c->Top, c->Left + c->Width, c->Top + c->Height}; }

}  // namespace

SCENARIO(SystemColors, DialogsPaintInTheThemesColorsAndWhiteStaysWhite) {
    Program p;
    HighContrast(p.sim(), kFace, kText, kButtonText);
    p.Start();

    p.Left(Form3);
    {
        const auto& c = p.Win(Form88).canvas;
        EXPECT_EQ(c.At(0, 0), kFace);
        EXPECT_EQ(c.At(223, 91), kFace);
        const trez::Rect label = Bounds(Form88->Label1);
        EXPECT_GT(Count(c, label, kText), 40) << "the line in the theme's text colour";
        EXPECT_EQ(Count(c, label, Rgb(0, 0, 0)), 0);
        const trez::Rect button = Bounds(Form88->Button1);
        EXPECT_GT(Count(c, button, kButtonText), 10) << "the caption in the button text colour";
        EXPECT_GT(Count(c, button, kFace), 1000);
        // The button's edges: the focused button's frame, then its shadows.
        EXPECT_EQ(c.At(button.left, button.top), Rgb(4, 4, 4));
        EXPECT_EQ(c.At(button.left + 1, button.top + 1), Rgb(1, 1, 1));
        EXPECT_EQ(c.At(button.right - 2, button.bottom - 2), Rgb(3, 3, 3));
        EXPECT_EQ(c.At(button.right - 3, button.bottom - 3), Rgb(2, 2, 2));
    }
    p.Press(Form88, Form88->Button1);

    // The error box's stop icon lies on the theme's face, not on a grey square.
    p.Left(Form3);
    p.Left(Form4);
    ASSERT_EQ(p.ErrorBoxes().size(), 1u);
    TForm* box = p.ErrorBoxes()[0];
    EXPECT_EQ(p.Win(box).canvas.At(11, 11), kFace);
    p.DismissError(box);
    p.Press(Form88, Form88->Button1);

    // The farewell dialog is white by its layout, its lines in the text colour.
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    {
        const auto& c = p.Win(soviet).canvas;
        EXPECT_EQ(c.At(0, 0), kWhite);
        EXPECT_GT(Count(c, Bounds(soviet->Label1), kText), 20);
        EXPECT_GT(Count(c, Bounds(soviet->Button1), kFace), 1000);
    }
}

SCENARIO(SystemColors, AChangeRepaintsTheOpenBoxOnlyWhenAColorDiffers) {
    Program p;
    p.Start();
    p.Left(Form5);
    EXPECT_EQ(p.Win(Form88).canvas.At(0, 0), Rgb(212, 208, 200)) << "classic colours without a theme";
    const int presents = p.Win(Form88).presents;

    // Told of a change that changed nothing: no repaint.
    p.sim().Core().SystemColorsChanged();  // the backend tells the core through its door
    p.Run();
    EXPECT_EQ(p.Win(Form88).presents, presents);

    HighContrast(p.sim(), kFace, kText, kButtonText);
    EXPECT_EQ(p.Win(Form88).canvas.At(0, 0), Rgb(212, 208, 200)) << "kept until the backend reports the change";
    p.sim().Core().SystemColorsChanged();  // the backend tells the core through its door
    p.Run();
    EXPECT_EQ(p.Win(Form88).presents, presents + 1);
    const auto& c = p.Win(Form88).canvas;
    EXPECT_EQ(c.At(0, 0), kFace);
    EXPECT_GT(Count(c, Bounds(Form88->Label1), kText), 40);
    EXPECT_TRUE(Form88->Visible());
    EXPECT_TRUE(Form88->IsModal());
}
