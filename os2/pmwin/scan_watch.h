// The watcher of scans. A scan runs inside the program's message handling and handles no
// message until it ends; the kernels report to this watcher at every listing begun and every
// entry handed out. It looks at the clock only every few reports and acts at most every
// ~30 ms: the desktop is kept answered, the busy pointer shown, and from half a second into a
// scan a small progress window (drive, directory, count, Cancel) stands over the main window.
//
// A scan session begins at the first report after the program last waited for input and ends
// when it next waits (or enters a modal loop); the busy pointer stays until then. The progress
// window goes earlier, as soon as the program is done with the scan: when it looks at its queue
// again, shows another top-level window or enters a modal loop, so it never stands over the
// pie or box that follows.
//
// During a scan only the progress window's own input is handled (a click, Escape, space or
// Enter on Cancel); the keys typed into the main window go to it too. Any other pointer or key
// input is dropped. What comes after the press that stops the scan is left for the program's
// loop, so a key typed right after Cancel is not lost. A close request of the main frame stops
// the scan and reaches the program afterwards, as a posted WM_CLOSE. What the desktop tells of
// windows (moves, sizes, focus) waits for the program's loop. No window title changes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "../api/os2.h"
#include "../doscalls/progress.h"

namespace os2::win {

class WindowManager;

class ScanWatcher {
 public:
  using Clock = std::function<uint64_t()>;  // milliseconds, never going back

  static constexpr unsigned kReportsPerLook = 16;
  static constexpr uint64_t kActEveryMs = 30;
  static constexpr uint64_t kProgressAfterMs = 500;

  explicit ScanWatcher(WindowManager& wm) : wm_(wm) {}
  ScanWatcher(const ScanWatcher&) = delete;
  ScanWatcher& operator=(const ScanWatcher&) = delete;

  // Null: the system's steady clock.
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // The kernels' hook: false tells the reporting call to stop the scan.
  bool OnProgress(const dos::ScanProgress& p);

  // The window manager's cues. EndScan: the program is done with the scan. EndSession: the
  // program waits for input (or runs a modal loop).
  void EndScan();
  void EndSession();

  // The user asked to stop (Cancel, Escape, or the main window's close request).
  void RequestStop() { stop_ = true; }

  HWND progressWindow() const { return progress_; }
  bool inSession() const { return session_; }

  // Ids of the progress window's parts.
  static constexpr USHORT kIdDrive = 0x0F30;
  static constexpr USHORT kIdPath = 0x0F31;
  static constexpr USHORT kIdCount = 0x0F32;
  // The Cancel button is DID_CANCEL.

 private:
  uint64_t Now();
  void Act(const dos::ScanProgress& p, uint64_t now);
  void TakeEvents();
  void Open(const dos::ScanProgress& p);
  void Show(const dos::ScanProgress& p);
  void Close();
  HWND FindMainFrame();

  WindowManager& wm_;
  Clock clock_;
  bool session_ = false;    // busy since the last wait for input
  bool scanning_ = false;   // a scan is under way (reports since the program last looked up)
  bool stop_ = false;       // the scan under way is to stop
  bool closing_ = false;    // the main window was closed: every scan stops until the wait
  uint64_t scanStart_ = 0;  // when the scan under way began
  uint64_t lastAct_ = 0;
  unsigned sinceLook_ = 0;  // reports since the clock was last looked at
  HWND mainFrame_ = 0;      // the frame the progress window stands over
  HWND progress_ = 0;
  HWND focusBefore_ = 0;  // given back when the progress window goes
  std::string shownDrive_, shownPath_, shownCount_;
};

}  // namespace os2::win
