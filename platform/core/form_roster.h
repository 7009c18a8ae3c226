// The application's windows in the order they were listed, with what the
// message loops ask of them kept up to date as each form changes: error
// boxes stack thousands deep, and no question may walk the whole list.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/core/vcl.h"

namespace trez {

// What the loops need to know of a form, sent by the form on each change.
struct FormState {
    HWND handle = 0;
    bool visible = false, enabled = true, dirty = true;
};

class FormRoster {
public:
    void Add(TForm* f, const FormState& state);
    // The newest form is found at once: error boxes leave innermost first.
    void Remove(TForm* f);
    const std::vector<TForm*>& All() const { return forms_; }
    // After a form's visibility, enabling, paint state or window changed;
    // forms not listed are left alone.
    void Update(TForm* f, const FormState& state);

    TForm* ByHandle(HWND h) const;
    // The first listed form that is shown, has its window and waits for paint.
    TForm* NextToPaint() const;
    // The forms shown and enabled, in listed order.
    std::vector<TForm*> TakingInput() const;
    bool AnyVisible() const { return visible_ > 0; }
    // Forms looked at so far, for tests: no question may grow with the list.
    long long Examined() const { return examined_; }

private:
    using Ordered = std::map<std::uint64_t, TForm*>;
    struct Entry {
        std::uint64_t order = 0;
        HWND handle = 0;
        bool visible = false, input = false, paint = false;
    };
    void Track(Ordered& set, bool& member, bool now, const Entry& e, TForm* f);

    std::vector<TForm*> forms_;
    std::unordered_map<TForm*, Entry> entries_;
    std::unordered_map<HWND, TForm*> by_handle_;
    Ordered taking_input_, to_paint_;
    std::uint64_t next_order_ = 0;
    long visible_ = 0;
    mutable long long examined_ = 0;
};

}  // namespace trez
