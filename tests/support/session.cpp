#include "session.h"

#include "os2/platform.h"
#include "os2/pmwin/controls.h"
#include "os2/pmwin/wm.h"

namespace os2::test {

Session::Session() : Session(Options{}) {}

Session::Session(const Options& options) {
  Platform& p = Platform::Get();
  p.Reset();
  auto host = std::make_unique<host::HeadlessHost>(options.desktop, options.frameInsets);
  host_ = host.get();
  host_->onIdle = [this] {
    if (!onModal_) return;
    if (HWND modal = win::QueryActiveModal()) onModal_(modal);
  };
  p.SetHost(std::move(host));
  auto kernel = std::make_unique<dos::MemoryKernel>();
  kernel_ = kernel.get();
  p.SetKernel(std::move(kernel));
}

Session::~Session() {
  Platform& p = Platform::Get();
  host_->onIdle = nullptr;
  p.wm().DestroyAll();
  p.Reset();
}

bool Session::RunUntilIdle() {
  QMSG m;
  while (WinPeekMsg(0, &m, 0, 0, 0, PM_REMOVE)) {
    if (m.msg == WM_QUIT) {
      quitSeen_ = true;
      return false;
    }
    WinDispatchMsg(0, &m);
  }
  return true;
}

host::NativeId Session::NativeOf(HWND topLevel) {
  win::Window* w = Platform::Get().wm().TopLevelOf(topLevel);
  return w ? w->native : 0;
}

POINTL Session::ToNative(HWND hwnd, int x, int y) {
  win::WindowManager& wm = Platform::Get().wm();
  win::Window* top = wm.TopLevelOf(hwnd);
  if (!top) return POINTL{x, y};
  host::Insets in = wm.InsetsOf(*top);
  POINTL o = wm.DesktopOrigin(hwnd), t = wm.DesktopOrigin(top->hwnd);
  return POINTL{x + o.x - t.x - in.left, y + o.y - t.y - in.bottom};
}

HWND Session::OpenFrame(PCSZ pszClientClass, int x, int y, int cx, int cy, HWND* phwndClient) {
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
  HWND hwndFrame =
      WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, pszClientClass, "", 0, NULLHANDLE, 0, phwndClient);
  WinSetWindowPos(hwndFrame, HWND_TOP, static_cast<SHORT>(x), static_cast<SHORT>(y),
                  static_cast<SHORT>(cx), static_cast<SHORT>(cy), SWP_MOVE | SWP_SIZE | SWP_SHOW);
  WinSetFocus(HWND_DESKTOP, hwndFrame);
  RunUntilIdle();
  return hwndFrame;
}

RECTL Session::InvalidOf(HWND hwnd) {
  win::Window* w = Platform::Get().wm().Find(hwnd);
  return w && w->hasInvalid ? w->invalid : RECTL{0, 0, 0, 0};
}

ULONG Session::FrameFlagsOf(HWND hwndFrame) {
  win::Window* w = Platform::Get().wm().Find(hwndFrame);
  return w ? w->fcf : 0;
}

void Session::PushMouse(host::Event::Type type, HWND hwnd, int x, int y) {
  host::Event ev;
  ev.type = type;
  ev.window = NativeOf(hwnd);
  POINTL p = ToNative(hwnd, x, y);
  ev.x = p.x;
  ev.y = p.y;
  host_->Push(ev);
}

void Session::Press(HWND hwnd, int x, int y) {
  PushMouse(host::Event::Type::MouseDown, hwnd, x, y);
}

void Session::Release(HWND hwnd, int x, int y) {
  PushMouse(host::Event::Type::MouseUp, hwnd, x, y);
}

void Session::Click(HWND hwnd, int x, int y) {
  Press(hwnd, x, y);
  Release(hwnd, x, y);
}

namespace {

host::Event KeyEvent(USHORT vk, USHORT ch, USHORT flags, UCHAR scan, bool up) {
  host::Event ev;
  ev.type = host::Event::Type::Key;
  win::Window* active = Platform::Get().wm().Find(Platform::Get().wm().active());
  ev.window = active ? active->native : 0;
  ev.vk = vk;
  ev.ch = ch;
  ev.flags = flags;
  ev.scan = scan;
  ev.up = up;
  return ev;
}

}  // namespace

void Session::KeyDown(USHORT vk, USHORT ch, USHORT flags, UCHAR scan) {
  host_->Push(KeyEvent(vk, ch, flags, scan, false));
}

void Session::KeyUp(USHORT vk, USHORT ch, USHORT flags, UCHAR scan) {
  host_->Push(KeyEvent(vk, ch, flags, scan, true));
}

void Session::Key(USHORT vk, USHORT ch, USHORT flags, UCHAR scan) {
  KeyDown(vk, ch, flags, scan);
  KeyUp(vk, ch, flags, scan);
}

void Session::TypeChar(char c) {
  auto ch = static_cast<UCHAR>(c);
  if (c == ' ')
    Key(VK_SPACE, ch, 0, 0x39);
  else
    Key(0, ch);
}

void Session::CloseRequest(HWND topLevel) {
  host::Event ev;
  ev.type = host::Event::Type::CloseRequest;
  ev.window = NativeOf(topLevel);
  host_->Push(ev);
}

}  // namespace os2::test
