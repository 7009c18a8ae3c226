// Typed values read out of layout properties.
#include "platform/core/props.h"

#include <algorithm>

#include "platform/core/system_colors.h"

namespace trez {

// The text is Windows-1252, so \xE9 is one byte for an accented e. Being noreturn lets a
// value-returning reader such as EnumValue end with this call.
[[noreturn]] void BadValue(const LayoutProperty& p) {
    throw PropertyError("valeur incorrecte pour la propri\xE9t\xE9 " + p.name);
}

// Checks each item by exact name and returns the property's own list, so the reference is good
// only while p lives. An empty set passes, and order and duplicates are kept.
const std::vector<std::string>& SetValueOf(const LayoutProperty& p, std::initializer_list<std::string_view> members) {
    const auto& items = SetValue(p);
    for (const auto& item : items)
        if (std::find(members.begin(), members.end(), item) == members.end()) BadValue(p);
    return items;
}

int IntValue(const LayoutProperty& p) {
    if (p.value.kind != LayoutValue::Kind::Integer) BadValue(p);
    return static_cast<int>(p.value.integer);
}
const std::string& StringValue(const LayoutProperty& p) {
    if (p.value.kind != LayoutValue::Kind::String) BadValue(p);
    return p.value.text;
}
const std::string& IdentValue(const LayoutProperty& p) {
    if (p.value.kind != LayoutValue::Kind::Identifier) BadValue(p);
    return p.value.text;
}
bool BoolValue(const LayoutProperty& p) { return EnumValue<bool>(p, {{"True", true}, {"False", false}}); }
const std::vector<std::string>& SetValue(const LayoutProperty& p) {
    if (p.value.kind != LayoutValue::Kind::Set) BadValue(p);
    return p.value.items;
}
// A number is taken as it stands; otherwise EnumValue needs an identifier from this list, so a
// quoted string is a bad value.
TColor ColorValue(const LayoutProperty& p) {
    if (p.value.kind == LayoutValue::Kind::Integer) return static_cast<TColor>(p.value.integer);
    return EnumValue<TColor>(
        p, {{"clBtnFace", clBtnFace},
            {"clWhite", clWhite},
            {"clBlack", clBlack},
            {"clWindowText", clWindowText},
            {"clBtnText", clBtnText}});
}

Pixel ColorToPixel(TColor c) {
    // Must come first: a system colour's low byte is an index, not a red level.
    if (IsSystemColor(c)) return SystemColorPixel(c);
    auto v = static_cast<std::uint32_t>(c);
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return Rgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// False means only that the name is unknown here; a known name with a bad value throws
// PropertyError and leaves the font unchanged.
bool SetFontProperty(TFont& font, const LayoutProperty& p) {
    if (p.name == "Font.Name") font.Name = StringValue(p);
    else if (p.name == "Font.Height") font.Height = IntValue(p);
    else if (p.name == "Font.Color") font.Color = ColorValue(p);
    else if (p.name == "Font.Charset")
        font.Charset = EnumValue<int>(p, {{"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"ANSI_CHARSET", ANSI_CHARSET}});
    else if (p.name == "Font.Style")
        font.Style = SetValueOf(p, {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    else {
        return false;
    }
    return true;
}

}  // namespace trez
