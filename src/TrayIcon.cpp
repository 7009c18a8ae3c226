/*
 * Fills a form's icon record and hands it to the notification area.
 */
#include "src/TrayIcon.h"

#include <cstring>

void RegisterTrayIcon(TForm* form, NOTIFYICONDATA& data, const char (*tip)[64]) {
    data.cbSize = sizeof(NOTIFYICONDATA);
    data.hWnd = form->Handle();
    data.uID = 1;
    data.uCallbackMessage = WM_TRAYICON;
    data.hIcon = form->Icon->Handle();
    // The copy takes szTip's full size, so the tip must be a padded block, not a short string.
    if (tip) std::memcpy(data.szTip, *tip, sizeof(data.szTip));
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Shell_NotifyIconA(NIM_ADD, &data);
}
