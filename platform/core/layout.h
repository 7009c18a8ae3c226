// The text layout format: object NAME: CLASS / property = value / end.
// Strings are single-quoted ('' for a quote) and may be joined with #nnn
// byte codes: 'Trezvanik sovi'#233'tique !'.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trez {

struct LayoutValue {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind = Kind::Integer;
    long long integer = 0;
    std::string text;               // String: the bytes; Identifier: the name
    std::vector<std::string> items; // Set: the member names
};

struct LayoutProperty {
    std::string name;  // may be dotted: Font.Height
    LayoutValue value;
    int line = 0;
};

struct LayoutObject {
    std::string name;
    std::string class_name;
    int line = 0;
    std::vector<LayoutProperty> properties;
    std::vector<LayoutObject> children;
};

// A layout that cannot be read or applied. The text names the layout, the
// line and, where there is one, the property.
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole layout; `source` names it in errors.
LayoutObject ParseLayout(const std::string& source, std::string_view text);

[[noreturn]] void ThrowLayoutError(const std::string& source, int line, const std::string& what);

}  // namespace trez
