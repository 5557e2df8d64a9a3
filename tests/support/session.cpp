// A test's fresh platform on the headless host, and the pointer and key events it feeds the windows
// in their own coordinates.
#include "session.h"

#include <cstdio>
#include <cstdlib>

#include "os2/platform.h"
#include "os2/pmgpi/window_side.h"
#include "os2/pmwin/controls.h"
#include "os2/pmwin/keys.h"
#include "os2/pmwin/wm.h"

namespace os2::test {

// Builds a platform on a headless host and an in-memory kernel, then turns window points and keys
// into host events queued on that host. Windows see the input when a message loop runs, so a test
// pushes events first and calls RunUntilIdle after. Platform::Get() is one shared object, reset at
// both ends of a session, so two sessions must not overlap. The platform owns the host and kernel;
// the session keeps plain pointers to them.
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
  gpi::SetFontFamily(options.fontFamily);
  auto kernel = std::make_unique<dos::LoadedKernel>();
  kernel_ = kernel.get();
  p.SetKernel(std::move(kernel));
}

Session::~Session() {
  Platform& p = Platform::Get();
  // The callback captures this session, so it is cleared before teardown, when WM_DESTROY can
  // still run window procedures.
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
  // The offset within the top-level window, less its decoration: with hwnd at desktop (110, 120),
  // its top-level at (100, 100) and insets of 4, pel (3, 3) becomes (9, 19). The bottom inset is
  // taken because y counts upward from the bottom edge.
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
  // Also dispatches whatever was queued before the call; a WM_QUIT met here shows in quitSeen()
  // alone, as the frame is returned either way.
  RunUntilIdle();
  return hwndFrame;
}

void Session::OnModalSteps(std::vector<std::function<void(HWND)>> steps) {
  auto script = std::make_shared<std::vector<std::function<void(HWND)>>>(std::move(steps));
  auto next = std::make_shared<size_t>(0);
  OnModal([script, next](HWND modal) {
    auto keep = script;  // a step may set a new script, which drops this one
    // The index moves on before the step runs, so a step that opens another modal window continues
    // with the next step instead of repeating itself.
    if (*next < keep->size()) (*keep)[(*next)++](modal);
  });
}

RECTL Session::InvalidOf(HWND hwnd) {
  win::Window* w = Platform::Get().wm().Find(hwnd);
  return w && w->hasInvalid ? w->invalid : RECTL{0, 0, 0, 0};
}

ULONG Session::FrameFlagsOf(HWND hwndFrame) {
  win::Window* w = Platform::Get().wm().Find(hwndFrame);
  return w ? w->fcf : 0;
}

void Session::PushMouse(host::Event::Type type, HWND hwnd, int x, int y, int button) {
  host::Event ev;
  ev.type = type;
  ev.button = button;
  ev.window = NativeOf(hwnd);
  // Worked out when scripted, not when dispatched: moving the window in between does not move the
  // event with it.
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

void Session::RightClick(HWND hwnd, int x, int y) {
  PushMouse(host::Event::Type::MouseDown, hwnd, x, y, 2);
  PushMouse(host::Event::Type::MouseUp, hwnd, x, y, 2);
}

namespace {

host::Event KeyEvent(host::Key key, uint16_t mods, bool up) {
  host::Event ev;
  ev.type = host::Event::Type::Key;
  // Keys go to the window active at the moment of scripting, so activate the target before pushing
  // them; with none active the event carries window 0.
  win::Window* active = Platform::Get().wm().Find(Platform::Get().wm().active());
  ev.window = active ? active->native : 0;
  ev.key = key;
  ev.place = key;
  ev.mods = mods;
  ev.up = up;
  return ev;
}

}  // namespace

void Session::KeyDown(host::Key key, uint16_t mods) {
  host::Event ev = KeyEvent(key, mods, false);
  const USHORT typed = win::FallbackCharOf(key, mods);
  // Text goes with printable ASCII alone, ' ' to '~'; with Ctrl or Alt held the event has just its
  // key and modifiers.
  if (typed >= ' ' && typed < 0x7F && !(mods & (host::kModCtrl | host::kModAlt)))
    ev.text = std::string(1, static_cast<char>(typed));
  host_->Push(ev);
}

void Session::KeyUp(host::Key key, uint16_t mods) { host_->Push(KeyEvent(key, mods, true)); }

void Session::Key(host::Key key, uint16_t mods) {
  KeyDown(key, mods);
  KeyUp(key, mods);
}

void Session::TypeChar(char c, uint16_t mods) {
  // Searches the key range for one that types c, plain before shifted. The caller's mods join
  // after the match, so Ctrl does not disturb the lookup.
  for (auto k = static_cast<int>(host::Key::A); k <= static_cast<int>(host::Key::Space); ++k)
    for (uint16_t shift : {uint16_t(0), uint16_t(host::kModShift)})
      if (win::FallbackCharOf(static_cast<host::Key>(k), shift) == static_cast<unsigned char>(c))
        return Key(static_cast<host::Key>(k), static_cast<uint16_t>(mods | shift));
  // A test asking for a character no key types is itself wrong; the fuzz targets link no gtest.
  std::fprintf(stderr, "no key of a US keyboard types '%c'\n", c);
  std::abort();
}

void Session::TypeText(const std::string& utf8) {
  host::Event ev = KeyEvent(host::Key::None, 0, false);
  ev.text = utf8;
  host_->Push(ev);
  ev.up = true;
  host_->Push(ev);
}

void Session::CloseRequest(HWND topLevel) {
  host::Event ev;
  ev.type = host::Event::Type::CloseRequest;
  ev.window = NativeOf(topLevel);
  host_->Push(ev);
}

}  // namespace os2::test
