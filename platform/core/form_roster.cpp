// The application's windows and the answers the message loops need from
// them, each kept as the forms change.
#include "platform/core/form_roster.h"

#include <algorithm>
#include <iterator>

namespace trez {

void FormRoster::Add(TForm* f, const FormState& state) {
    forms_.push_back(f);
    entries_[f] = Entry{++next_order_};
    Update(f, state);
}

void FormRoster::Remove(TForm* f) {
    auto it = std::find(forms_.rbegin(), forms_.rend(), f);
    examined_ += std::distance(forms_.rbegin(), it) + 1;
    if (it == forms_.rend()) return;
    forms_.erase(std::next(it).base());
    auto entry = entries_.find(f);
    Entry& e = entry->second;
    Track(taking_input_, e.input, false, e, f);
    Track(to_paint_, e.paint, false, e, f);
    if (e.visible) --visible_;
    if (e.handle) by_handle_.erase(e.handle);
    entries_.erase(entry);
}

void FormRoster::Update(TForm* f, const FormState& s) {
    auto entry = entries_.find(f);
    if (entry == entries_.end()) return;
    ++examined_;
    Entry& e = entry->second;
    if (e.handle != s.handle) {
        // A window is made once and kept while the form lives.
        e.handle = s.handle;
        by_handle_[e.handle] = f;
    }
    if (e.visible != s.visible) {
        e.visible = s.visible;
        visible_ += e.visible ? 1 : -1;
    }
    Track(taking_input_, e.input, s.visible && s.enabled, e, f);
    Track(to_paint_, e.paint, s.visible && s.handle && s.dirty, e, f);
}

// Kept in listing order, so that the loops meet the forms as a walk of the
// list would: paint messages come out in the same order as before.
void FormRoster::Track(Ordered& set, bool& member, bool now, const Entry& e, TForm* f) {
    if (member == now) return;
    member = now;
    if (now) set.emplace_hint(set.end(), e.order, f);  // the newest forms change most
    else set.erase(e.order);
}

TForm* FormRoster::ByHandle(HWND h) const {
    auto it = by_handle_.find(h);
    if (it == by_handle_.end()) return nullptr;
    ++examined_;
    return it->second;
}

TForm* FormRoster::NextToPaint() const {
    if (to_paint_.empty()) return nullptr;
    ++examined_;
    return to_paint_.begin()->second;
}

std::vector<TForm*> FormRoster::TakingInput() const {
    std::vector<TForm*> out;
    out.reserve(taking_input_.size());
    for (const auto& [order, f] : taking_input_) out.push_back(f);
    examined_ += static_cast<long long>(out.size());
    return out;
}

}  // namespace trez
