// The frame window (WC_FRAME) and the standard window built on it. It does: the desktop's own
// decorations stand for the title bar, system menu, sizing border and min/max buttons; it lays
// out its FID_MENU across the top of the content and its FID_CLIENT below, passes WM_CLOSE on to
// the client, draws the border of a dialog frame itself, takes the icon (FCF_ICON) and menu
// (FCF_MENU) from the resources and places itself (FCF_SHELLPOSITION). It does not: frame
// controls as child windows (FID_TITLEBAR, FID_SYSMENU, ...), WM_FORMATFRAME or
// WM_QUERYFRAMECTLCOUNT, subclassing of its controls, or FCF_TASKLIST (the desktop decides the
// task-bar entries).
#include <algorithm>
#include <vector>

#include "controls.h"
#include "wm_internal.h"

namespace os2::win {

namespace {

// A dialog-border frame is borderless on the desktop, so it draws its own border.
void PaintDialogBorder(const gpi::DrawTarget& t, int cx, int cy) {
  FillRect(t, RECTL{0, 0, cx, cy}, kBlack);
  FillRect(t, RECTL{1, 1, cx - 1, cy - 1}, kPaleGray);
  FillRect(t, RECTL{3, 3, cx - 3, cy - 3}, kBlack);
  FillRect(t, RECTL{4, 4, cx - 4, cy - 4}, kWhite);
}

// The menu across the top of the content, the client below it.
void LayoutFrame(HWND frame) {
  WindowManager& wm = Wm();
  Window* f = wm.Find(frame);
  if (!f) return;
  host::Insets in = wm.InsetsOf(*f);
  int left = in.left, bottom = in.bottom;
  int cx = std::max(0, f->cx - in.left - in.right);
  int top = std::max(bottom, f->cy - in.top);
  HWND menu = 0, client = 0;
  for (HWND child : f->children) {
    Window* c = wm.Find(child);
    if (c && c->id == FID_MENU && !menu) menu = child;
    if (c && c->id == FID_CLIENT && !client) client = child;
  }
  if (menu) {
    int cy = static_cast<int>(LONGFROMMR(wm.Send(menu, WM_QUERYHEIGHT, MPFROMSHORT(cx), 0)));
    cy = std::min(cy, top - bottom);
    top -= cy;
    wm.SetPos(menu, 0, left, top, cx, cy, SWP_MOVE | SWP_SIZE);
  }
  if (Window* c = wm.Find(client)) {
    int cy = std::max(0, top - bottom);
    if (c->cx != cx || c->cy != cy) c->eraseNext = true;
    wm.SetPos(client, 0, left, bottom, cx, cy, SWP_MOVE | SWP_SIZE);
  }
}

}  // namespace

MRESULT EXPENTRY FrameWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  WindowManager& wm = Wm();
  switch (msg) {
    case WM_SIZE:
      if (Window* w = wm.Find(hwnd);
          w && ((w->style & FS_DLGBORDER) || w->kind == host::WindowKind::DialogFrame))
        wm.Invalidate(hwnd, nullptr, false);  // the border moved
      LayoutFrame(hwnd);
      return 0;
    case WM_CLOSE: {
      // The client decides; without one the default ends the application.
      HWND client = WinWindowFromID(hwnd, FID_CLIENT);
      if (client) return wm.Send(client, WM_CLOSE, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_PAINT: {
      Painting paint(hwnd);
      Window* w = paint.window();
      const gpi::DrawTarget& t = paint.target();
      if (w) {
        host::Insets in = wm.InsetsOf(*w);
        if ((w->style & FS_DLGBORDER) || w->kind == host::WindowKind::DialogFrame)
          PaintDialogBorder(t, w->cx, w->cy);
        else
          FillRect(t, RECTL{in.left, in.bottom, w->cx - in.right, w->cy - in.top}, kWhite);
      }
      return 0;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace os2::win

using os2::win::Wm;

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flStyleClient, HMODULE hmod, USHORT idResources,
                        PHWND phwndClient) {
  os2::win::WindowManager& wm = Wm();
  if (phwndClient) *phwndClient = 0;
  ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
  HWND frame = wm.Create(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0,
                         HWND_TOP, 0, &fcf);
  if (!frame) return 0;

  if (fcf & FCF_ICON) {
    int cx = 0, cy = 0;
    std::vector<uint32_t> argb;
    os2::win::Window* f = wm.Find(frame);
    if (f && f->native && wm.host() && os2::win::LoadIconArgb(hmod, idResources, cx, cy, argb))
      wm.host()->SetIcon(f->native, cx, cy, argb.data());
  }
  if (fcf & FCF_MENU) os2::win::CreateMenuBar(frame, hmod, idResources);

  HWND client = 0;
  if (pszClientClass && wm.Find(frame))
    client = wm.Create(frame, pszClientClass, nullptr, flStyleClient | WS_VISIBLE, 0, 0, 0, 0,
                       frame, HWND_BOTTOM, FID_CLIENT, nullptr);
  // The client may have closed its frame from inside its own creation.
  os2::win::Window* f = wm.Find(frame);
  if (!f) return 0;

  os2::win::LayoutFrame(frame);
  if ((fcf & FCF_SHELLPOSITION) && !f->sized) wm.ShellPosition(frame);
  if (flStyle & WS_VISIBLE) {
    wm.Show(frame, true);
    if (wm.Find(frame)) wm.SetFocus(frame);
  }
  if (!wm.Find(frame)) return 0;
  if (phwndClient) *phwndClient = wm.Find(client) ? client : 0;
  return frame;
}
