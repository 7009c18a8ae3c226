// Which window a host's focus token goes to: a script of offers, clicks,
// windows shown and waits, and the token each window gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/freedesktop/activation_token.h"

namespace {

using trez::freedesktop::ActivationToken;

// o<item>:<token> offer, c<item> click, w a window shown, s settled.
// The result: what each window shown got, in order ("-" for nothing).
std::vector<std::string> Play(const std::vector<std::string>& script) {
    ActivationToken t;
    std::vector<std::string> got;
    for (const std::string& step : script) {
        const HWND item = step.size() > 1 ? static_cast<HWND>(step[1] - '0') : 0;
        switch (step[0]) {
        case 'o': t.Offer(item, 1, step.substr(3)); break;
        case 'c': t.Clicked(item, 1); break;
        case 's': t.Settled(); break;
        case 'w': {
            std::string token = t.TakeForWindow();
            got.push_back(token.empty() ? "-" : token);
            break;
        }
        }
    }
    return got;
}

TEST(ActivationToken, GoesToTheWindowItsClickOpens) {
    struct Case {
        const char* what;
        std::vector<std::string> script;
        std::vector<std::string> windows;
    } cases[] = {
        {"offer, click, window", {"o1:abc", "c1", "w"}, {"abc"}},
        {"used once: the next window has none", {"o1:abc", "c1", "w", "w"}, {"abc", "-"}},
        {"no click yet: no window gets it", {"o1:abc", "w", "c1", "w"}, {"-", "abc"}},
        {"a click without a token", {"c1", "w"}, {"-"}},
        {"the click opened nothing: dropped", {"o1:abc", "c1", "s", "c1", "w"}, {"-"}},
        {"a wait before the click keeps it", {"o1:abc", "s", "c1", "w"}, {"abc"}},
        {"a click on another item drops it", {"o1:abc", "c2", "w", "c1", "w"}, {"-", "-"}},
        {"a later token replaces it", {"o1:abc", "o1:def", "c1", "w"}, {"def"}},
        {"a token for the other item replaces it", {"o1:abc", "o2:def", "c2", "w"}, {"def"}},
        {"a double click is one click's", {"o1:abc", "c1", "c1", "w"}, {"abc"}},
        {"a refused token drops the one before", {"o1:abc", "o1:", "c1", "w"}, {"-"}},
        {"two windows from one click: the first has it", {"o1:abc", "c1", "w", "w", "s"}, {"abc", "-"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Play(c.script), c.windows) << c.what;
}

TEST(ActivationToken, RefusesWhatCannotBeAToken) {
    ActivationToken t;
    EXPECT_FALSE(t.Offer(1, 1, ""));
    EXPECT_FALSE(t.Offer(1, 1, std::string(ActivationToken::kMaxLength + 1, 'x')));
    EXPECT_FALSE(t.Offer(1, 1, std::string("ab\0cd", 5)));
    t.Clicked(1, 1);
    EXPECT_EQ(t.TakeForWindow(), "");
    const std::string longest(ActivationToken::kMaxLength, 'x');
    EXPECT_TRUE(t.Offer(1, 1, longest));
    t.Clicked(1, 1);
    EXPECT_EQ(t.TakeForWindow(), longest);
    // Another item's id on the same window is another icon.
    EXPECT_TRUE(t.Offer(1, 1, "abc"));
    t.Clicked(1, 2);
    EXPECT_EQ(t.TakeForWindow(), "");
}

}  // namespace
