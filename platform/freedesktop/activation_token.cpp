#include "platform/freedesktop/activation_token.h"

#include <algorithm>
#include <utility>

namespace trez::freedesktop {

void ForgetToken(std::string& token) {
    std::fill(token.begin(), token.end(), '\0');
    token.clear();
}

void ActivationToken::Drop() {
    ForgetToken(token_);
    clicked_ = false;
}

bool ActivationToken::Offer(HWND hwnd, UINT id, std::string_view token) {
    Drop();
    if (token.empty() || token.size() > kMaxLength || token.find('\0') != std::string_view::npos) return false;
    token_.assign(token);
    hwnd_ = hwnd;
    id_ = id;
    return true;
}

void ActivationToken::Clicked(HWND hwnd, UINT id) {
    if (token_.empty()) return;
    // Only the click the host handed it for; a second click of that item
    // before the first has opened anything is the same click's doing.
    if (hwnd != hwnd_ || id != id_) Drop();
    else clicked_ = true;
}

std::string ActivationToken::TakeForWindow() {
    if (!clicked_) return {};
    std::string out = std::move(token_);
    token_.clear();
    clicked_ = false;
    return out;
}

void ActivationToken::Settled() {
    if (clicked_) Drop();
}

}  // namespace trez::freedesktop
