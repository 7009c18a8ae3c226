// Where the desktop says whether assistive technologies want programs to
// speak (org.a11y.Status on the accessibility launcher's object), and the
// signals that tell of a change: read both on a plain socket while the
// switch is off and through the bus library once it is on.
#pragma once
#include <string>

namespace trez::freedesktop {

inline constexpr const char* kA11yBusName = "org.a11y.Bus";
inline constexpr const char* kA11yBusPath = "/org/a11y/bus";
inline constexpr const char* kA11yStatusInterface = "org.a11y.Status";

// The switch's properties changing.
inline std::string A11yStatusMatch() {
    return std::string("type='signal',sender='") + kA11yBusName + "',path='" + kA11yBusPath +
           "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='" + kA11yStatusInterface +
           "'";
}

// The launcher coming and going.
inline std::string A11yOwnerMatch() {
    return std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                       "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
           kA11yBusName + "'";
}

}  // namespace trez::freedesktop
