// What only tests reach of the class library: steps the program never takes
// alone, and the loops' bookkeeping.
#pragma once
#include "platform/core/core_key.h"
#include "platform/core/form_roster.h"
#include "platform/core/internal.h"

namespace trez {

// The notification-area registry: icons registered now, in order of adding.
std::vector<TrayIconInfo> RegisteredTrayIcons();

struct CoreAccess {
    static void LoadLayout(TForm& f) { f.LoadLayout(CoreKey{}); }
    static Canvas PaintClient(TForm& f) { return f.PaintClient(CoreKey{}); }
    // Forms the loops' bookkeeping has looked at so far.
    static long long FormsExamined() { return Application ? Application->Roster(CoreKey{}).Examined() : 0; }
    static bool WaitsForPaint(const TForm& f) { return f.State(CoreKey{}).dirty; }
    // The form the next paint message goes to, as the loops would ask.
    static TForm* NextToPaint() { return Application->Roster(CoreKey{}).NextToPaint(); }
    // Whether the faces the windows name have been looked for ahead of need.
    static bool FacesFound() { return Application->FacesFound(CoreKey{}); }
};

}  // namespace trez
