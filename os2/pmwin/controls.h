// Seams between the window manager core (windows, queue, focus, frames, buttons, statics) and
// the menu, dialog and message-box pieces that are built on it.
#pragma once
#include <cstdint>
#include <vector>

#include "../api/os2.h"

namespace os2::win {

// A predefined class (WC_FRAME, WC_BUTTON, WC_MENU, WC_STATIC) or a private class of the
// platform, registered with the window manager like a program class.
void RegisterSystemClass(PCSZ pszClass, PFNWP pfn, ULONG flStyle, USHORT cbWindowData);

// Platform-private messages.
// Sent to the FID_MENU of the focus window's top-level frame before a WM_CHAR is delivered,
// with the WM_CHAR's mp1 and mp2; a non-zero result consumes the key.
#define WM_TRANSLATEKEY 0x0F01
// Sent by the frame to a child it lays out, asking its wanted height for a given width (mp1);
// the menu bar answers with its height.
#define WM_QUERYHEIGHT 0x0F02
// Posted to a frame's FID_MENU when the desktop takes the keyboard away from the frame (the
// user went to another application): an open drop-down closes, unless the frame has the
// keyboard back by the time it arrives.
#define WM_CANCELMENU 0x0F03

// Whether a WM_CHAR is the Menu key or Shift+F10 going down: the keyboard's WM_CONTEXTMENU.
bool IsMenuRequestKey(MPARAM mp1, MPARAM mp2);

// Whether the desktop has given the keyboard to this top-level window's native window.
bool HasDesktopFocus(HWND hwndTop);

// Creates the menu bar (class WC_MENU, id FID_MENU) of a frame from menu resource id; the
// frame lays it out across its top and the client below it. Null when there is no such menu.
HWND CreateMenuBar(HWND hwndFrame, HMODULE hmod, USHORT idMenu);

// Icon resource as premultiplied ARGB32 pixels, rows from the top. False when there is none.
bool LoadIconArgb(HMODULE hmod, USHORT idIcon, int& cx, int& cy, std::vector<uint32_t>& argb);

// The modal window running now (message box or dialog), or null; tests answer it through this.
HWND QueryActiveModal();
// Whether a top-level window is a dialog frame (a dialog or a message box).
bool IsDialogFrame(HWND hwndTop);

// The keyboard interface outside dialogs (traverse.cpp): true when a key on its way to target
// moved the focus among push buttons and tab stops, or was the release of such a key.
bool TraverseKey(HWND target, MPARAM mp1, MPARAM mp2);

// Dialogs built in code (the message box) share WinDlgBox's machinery. CreateDialogFrame makes a
// hidden dialog frame (WC_FRAME, FS_DLGBORDER, owned by hwndOwner) on the desktop whose procedure
// is pfnDlgProc, frame behaviour coming through WinDefDlgProc; x, y, cx, cy: the frame's
// rectangle on the desktop. RunModalDialog runs it modally until WinDismissDlg and destroys it.
// A dialog frame's Window::control (wm.h) holds its modal record.
HWND CreateDialogFrame(HWND hwndOwner, PFNWP pfnDlgProc, PCSZ pszTitle, ULONG flCreateFlags, int x,
                       int y, int cx, int cy);
// An application-modal one disables every top-level window of the program meanwhile, not
// only its owner's frame.
USHORT RunModalDialog(HWND hwndDlg, HWND hwndOwner, HWND hwndFocus, bool fApplicationModal);

// Ids of the message box's parts: its text window (WinQueryWindowText gives the whole text,
// newlines included) and its icon; the OK button has id MBID_OK.
#define MSGBOX_ID_TEXT 0x0F20
#define MSGBOX_ID_ICON 0x0F21

}  // namespace os2::win
