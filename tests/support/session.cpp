#include "session.h"

#include "os2/platform.h"
#include "os2/pmgpi/window_side.h"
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
  gpi::SetFontFamily(options.fontFamily);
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

void Session::OnModalSteps(std::vector<std::function<void(HWND)>> steps) {
  auto script = std::make_shared<std::vector<std::function<void(HWND)>>>(std::move(steps));
  auto next = std::make_shared<size_t>(0);
  OnModal([script, next](HWND modal) {
    auto keep = script;  // a step may set a new script, which drops this one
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

// Where a key stands on a US keyboard, as SDL reports it.
SDL_Scancode ScancodeOf(SDL_Keycode key) {
  if (key & SDLK_SCANCODE_MASK) return static_cast<SDL_Scancode>(key & ~SDLK_SCANCODE_MASK);
  if (key >= 'a' && key <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'a'));
  if (key >= '1' && key <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (key - '1'));
  switch (key) {
    case '0':
      return SDL_SCANCODE_0;
    case SDLK_RETURN:
      return SDL_SCANCODE_RETURN;
    case SDLK_ESCAPE:
      return SDL_SCANCODE_ESCAPE;
    case SDLK_BACKSPACE:
      return SDL_SCANCODE_BACKSPACE;
    case SDLK_TAB:
      return SDL_SCANCODE_TAB;
    case SDLK_SPACE:
      return SDL_SCANCODE_SPACE;
    case SDLK_DELETE:
      return SDL_SCANCODE_DELETE;
    default:
      return SDL_SCANCODE_UNKNOWN;
  }
}

host::Event KeyEvent(SDL_Keycode key, Uint16 mod, bool up) {
  host::Event ev;
  ev.type = host::Event::Type::Key;
  win::Window* active = Platform::Get().wm().Find(Platform::Get().wm().active());
  ev.window = active ? active->native : 0;
  ev.keycode = key;
  ev.scancode = ScancodeOf(key);
  ev.mod = mod;
  ev.up = up;
  return ev;
}

}  // namespace

void Session::KeyDown(SDL_Keycode key, Uint16 mod) {
  host::Event ev = KeyEvent(key, mod, false);
  if (key >= ' ' && key < 0x7F && !(mod & (KMOD_CTRL | KMOD_ALT))) {
    const bool capital = key >= 'a' && key <= 'z' && (mod & KMOD_SHIFT);
    ev.text = std::string(1, static_cast<char>(capital ? key - 'a' + 'A' : key));
  }
  host_->Push(ev);
}

void Session::KeyUp(SDL_Keycode key, Uint16 mod) { host_->Push(KeyEvent(key, mod, true)); }

void Session::Key(SDL_Keycode key, Uint16 mod) {
  KeyDown(key, mod);
  KeyUp(key, mod);
}

void Session::TypeChar(char c) {
  if (c >= 'A' && c <= 'Z')
    Key(c - 'A' + 'a', KMOD_LSHIFT);
  else
    Key(static_cast<unsigned char>(c));
}

void Session::TypeText(const std::string& utf8) {
  host::Event ev = KeyEvent(SDLK_UNKNOWN, KMOD_NONE, false);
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
