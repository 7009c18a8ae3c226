// The program's tick counter; the backend's clock keeps the platform's
// period (ticks.h).
#include "platform/core/backend.h"
#include "platform/core/core_key.h"
#include "platform/core/vcl.h"

DWORD GetTickCount() {
    return Application ? Application->TickCount(trez::CoreKey{}) : trez::CurrentBackend().TickCount();
}
