// The focus token a notification-area host hands an item before a click
// (the item's ProvideXdgActivationToken), and the one rule for it: it
// belongs to that item's next click and is spent on the first window the
// click opens, once. A click that opens nothing, or a click on another
// item, drops it. The token is outside input: an opaque string, bounded,
// never written anywhere but to the compositor.
#pragma once
#include <string>
#include <string_view>

#include "platform/core/wintypes.h"

namespace trez::freedesktop {

// Empties a token, its bytes cleared first: a token is a credential of
// sorts, and the memory it was in is not to keep it.
void ForgetToken(std::string& token);

class ActivationToken {
public:
    // Real tokens are a few dozen bytes; this keeps one well inside a
    // Wayland message, which a longer one would overflow.
    static constexpr std::size_t kMaxLength = 1024;

    // A host's token for the item (hwnd, id), in place of any not yet
    // spent. False, and nothing kept, for an empty or overlong one.
    bool Offer(HWND hwnd, UINT id, std::string_view token);
    // A click on the item (hwnd, id) is on its way to the program.
    void Clicked(HWND hwnd, UINT id);
    // A window is being shown: the token of the click that opened it, or
    // empty. Given once.
    std::string TakeForWindow();
    // The program has handled everything posted to it: a click whose token
    // is still here opened no window.
    void Settled();

private:
    void Drop();

    std::string token_;
    HWND hwnd_ = 0;
    UINT id_ = 0;
    bool clicked_ = false;  // the item's click came: the token waits for its window
};

}  // namespace trez::freedesktop
