// Reading typed values out of layout properties.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/layout.h"
#include "platform/core/vcl.h"

namespace trez {

// Thrown while applying a property; the form adds the layout name and line.
class PropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int IntValue(const LayoutProperty& p);
const std::string& StringValue(const LayoutProperty& p);
const std::string& IdentValue(const LayoutProperty& p);
bool BoolValue(const LayoutProperty& p);
TColor ColorValue(const LayoutProperty& p);
const std::vector<std::string>& SetValue(const LayoutProperty& p);
[[noreturn]] void BadValue(const LayoutProperty& p);

// An enumerated value by its name; any other name is a bad value.
template <class T>
T EnumValue(const LayoutProperty& p, std::initializer_list<std::pair<std::string_view, T>> names) {
    const std::string& v = IdentValue(p);
    for (const auto& [name, value] : names)
        if (name == v) return value;
    BadValue(p);
}
// A set of enumerated values by their names; any other name is a bad value.
template <class T>
std::set<T> SetOf(const LayoutProperty& p, std::initializer_list<std::pair<std::string_view, T>> names) {
    std::set<T> out;
    for (const std::string& item : SetValue(p)) {
        auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == item; });
        if (it == names.end()) BadValue(p);
        out.insert(it->second);
    }
    return out;
}
// A set whose members must all be among `members`.
const std::vector<std::string>& SetValueOf(const LayoutProperty& p, std::initializer_list<std::string_view> members);
// Font.Name, Font.Height, ...; false if p is not a font property.
bool SetFontProperty(TFont& font, const LayoutProperty& p);
// Screen colour of a TColor, system colours resolved.
Pixel ColorToPixel(TColor c);

}  // namespace trez
