// What the eight tray windows share: their callback message and the way
// they hand their icon to the notification area.
#pragma once
#include "platform/core/vcl.h"

constexpr UINT WM_TRAYICON = WM_USER + 1;

// Fills the record for the form's own icon and adds it; `tip` is the whole
// 64-byte tip block, or null to leave the tip empty.
void RegisterTrayIcon(TForm* form, NOTIFYICONDATA& data, const char (*tip)[64]);
