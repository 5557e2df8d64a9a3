// A test session: a fresh platform on the headless host, as a new process would have it.
//
//   os2::test::Session s;                 // 640 x 480 desktop, 96 dpi, no frame insets
//   s.kernel().AddDrive(3);               // in-memory volumes and trees
//   HWND frame = ...;                     // create windows through the platform face
//   s.Click(button, 3, 3);                // scripted: press and release at window pels
//   s.RunUntilIdle();                     // dispatch everything that is pending
//   s.host().PelAt(s.NativeOf(frame), x, y);
//
// Input helpers only script host events; they are handled by the next RunUntilIdle or by any
// message loop (WinGetMsg) that runs. When the script runs dry, WinGetMsg returns FALSE, so a
// program's own loop ends instead of waiting.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os2/api/os2.h"
#include "os2/doscalls/loaded_kernel.h"
#include "os2/host/headless.h"

namespace os2::test {

class Session {
 public:
  struct Options {
    host::DesktopInfo desktop{640, 480, 96};
    host::Insets frameInsets{};  // decoration of WindowKind::Frame natives
    // The bitmap face's 8 x 16 cell, which the pel positions of the tests assume; empty for
    // the platform's proportional face.
    std::string fontFamily = "Terminus";
  };
  Session();
  explicit Session(const Options& options);
  // Destroys the windows still open (WM_DESTROY sent) and drops the whole platform.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  host::HeadlessHost& host() { return *host_; }
  dos::LoadedKernel& kernel() { return *kernel_; }

  // Dispatches posted messages, paints and scripted host events until nothing is pending,
  // then presents the surfaces; never blocks. False when WM_QUIT was retrieved (it is
  // consumed and quitSeen() becomes true; whatever came after it stays pending).
  bool RunUntilIdle();
  bool quitSeen() const { return quitSeen_; }

  // The native window of a top-level window (0 if it has none).
  host::NativeId NativeOf(HWND topLevel);
  // Native content pel of window pel (x, y) of any window.
  POINTL ToNative(HWND hwnd, int x, int y);

  // A titled, sizeable frame with a client of the class, placed, shown, focused and painted.
  HWND OpenFrame(PCSZ pszClientClass, int x, int y, int cx, int cy, HWND* phwndClient);

  // What the window manager holds of a window that the face does not tell: the area waiting to
  // be painted (empty if none) and a frame's creation flags.
  RECTL InvalidOf(HWND hwnd);
  ULONG FrameFlagsOf(HWND hwndFrame);

  // Scripted input. Click: button 1 down and up at window pels of hwnd. Keys as the host
  // reports them from a US keyboard: the key (at its own place), with the modifiers held
  // (host::kMod* bits), and the text it types unless Ctrl or Alt is held. Key: down and up.
  // TypeChar: Key for one printable ASCII character (Shift where the US keyboard needs it),
  // with further modifiers held; ' ' is the space bar. TypeText: text that comes with no key, as
  // from an input method.
  void Press(HWND hwnd, int x, int y);
  void Release(HWND hwnd, int x, int y);
  void Click(HWND hwnd, int x, int y);
  void RightClick(HWND hwnd, int x, int y);  // button 2 down and up
  void KeyDown(host::Key key, uint16_t mods = 0);
  void KeyUp(host::Key key, uint16_t mods = 0);
  void Key(host::Key key, uint16_t mods = 0);
  void TypeChar(char c, uint16_t mods = 0);
  void TypeText(const std::string& utf8);
  void CloseRequest(HWND topLevel);  // the user closes the native window

  // Called with the modal window (message box or dialog) whenever the host goes idle while
  // one is open; it answers by scripting input or calling WinDismissDlg. Without a handler an
  // open modal window ends its loop when the script runs dry.
  void OnModal(std::function<void(HWND)> answer) { onModal_ = std::move(answer); }
  // OnModal with a script: each idle moment runs the next step; when they run out, the loop
  // ends with the script.
  void OnModalSteps(std::vector<std::function<void(HWND)>> steps);

 private:
  void PushMouse(host::Event::Type type, HWND hwnd, int x, int y, int button = 1);
  host::HeadlessHost* host_ = nullptr;
  dos::LoadedKernel* kernel_ = nullptr;
  std::function<void(HWND)> onModal_;
  bool quitSeen_ = false;
};

}  // namespace os2::test
