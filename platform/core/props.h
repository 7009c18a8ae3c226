// Reading typed values out of layout properties.
#pragma once
#include <string>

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
// Font.Name, Font.Height, ...; false if p is not a font property.
bool SetFontProperty(TFont& font, const LayoutProperty& p);
// Screen colour of a TColor, system colours resolved.
Pixel ColorToPixel(TColor c);

}  // namespace trez
