// A layout applied to a real form with every kind of component, then
// painted. Reading and applying may refuse the layout with an error; nothing
// else may go wrong.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/test_access.h"
#include "platform/core/resources.h"
#include "platform/core/vcl.h"

namespace {

class TFuzzForm : public TForm {
public:
    TLabel *Label1 = nullptr, *Label2 = nullptr;
    TButton *Button1 = nullptr, *Button2 = nullptr;
    TImage* Image1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem *N1 = nullptr, *N2 = nullptr;
    TFuzzForm() {
        BindField("Label1", Label1);
        BindField("Label2", Label2);
        BindField("Button1", Button1);
        BindField("Button2", Button2);
        BindField("Image1", Image1);
        BindField("PopupMenu1", PopupMenu1);
        BindField("N1", N1);
        BindField("N2", N2);
        for (const char* e : {"FormCreate", "FormActivate", "Button1Click", "N1Click"})
            BindEvent(e, [](TObject*) {});
    }
    const char* ClassName() const override { return "TFuzzForm"; }
    const char* LayoutName() const override { return "fuzz.layout"; }
};

// Form sizes come from the program's own layouts; a canvas of gigabytes
// would only measure the fuzzer's memory limit.
constexpr long kMaxPaintedPixels = 2048L * 2048L;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trez::OverrideResource("fuzz.layout", std::string(reinterpret_cast<const char*>(data), size));
    TFuzzForm form;
    try {
        trez::CoreAccess::LoadLayout(form);
    } catch (const trez::LayoutError&) {
        return 0;
    }
    if (static_cast<long>(form.ClientWidth()) * form.ClientHeight() > kMaxPaintedPixels) return 0;
    trez::Canvas c = trez::CoreAccess::PaintClient(form);
    if (c.width() != form.ClientWidth() || c.height() != form.ClientHeight()) std::abort();
    return 0;
}
