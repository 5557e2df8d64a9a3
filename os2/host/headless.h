// A host in memory, for tests and image export: a configurable desktop, injectable pointer and
// key events, window contents readable as pels or saved as PNG, and a journal of the calls that
// change what the desktop shows.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host.h"

namespace os2::host {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(DesktopInfo desktop = {}, Insets frameInsets = {});
  ~HeadlessHost() override;

  // Host
  DesktopInfo Desktop() override;
  Insets Decorations(WindowKind kind) override;
  NativeId Create(const NativeSpec& spec) override;
  void Destroy(NativeId id) override;
  void SetTitle(NativeId id, const std::string& utf8) override;
  void SetIcon(NativeId id, int cx, int cy, const uint32_t* argb) override;
  void SetGeometry(NativeId id, int x, int y, int cx, int cy) override;
  void Show(NativeId id, bool visible) override;
  void Activate(NativeId id) override;
  void Present(NativeId id, cairo_surface_t* content) override;
  bool NextEvent(Event& event, int timeoutMs) override;
  bool Exhausted() override;
  void SetBusy(bool busy) override;
  void KeepAlive() override;
  bool SetSelectionText(const std::string& text, bool primary) override;

  // Scripting. Events go to the back of the queue; NextEvent calls onIdle when the queue is
  // empty, which may push more (for instance to answer a message box it sees open).
  void Push(const Event& event);
  std::function<void()> onIdle;

  // What the desktop shows.
  struct Native {
    NativeSpec spec;  // title, geometry and visibility as last set
    bool hasIcon = false;
    int iconCx = 0, iconCy = 0;
    cairo_surface_t* content = nullptr;  // a copy of the last presented content
    bool destroyed = false;
    int presents = 0;
  };
  const Native* Find(NativeId id) const;
  std::vector<NativeId> Windows() const;  // live windows in creation order
  // Pel of a window's last presented content at content (x, y), y up, as 0xRRGGBB.
  uint32_t PelAt(NativeId id, int x, int y) const;
  bool SavePng(NativeId id, const std::string& path) const;
  // The whole desktop composed (windows in creation order), saved as PNG.
  bool SaveDesktopPng(const std::string& path) const;
  bool busy() const { return busy_; }
  // The texts offered as the clipboard and the primary selection.
  const std::string& clipboard() const { return clipboard_; }
  const std::string& primary() const { return primary_; }
  int keepAlives() const { return keepAlives_; }

  // One line per call, in order: "Create 3 DialogFrame \"title\"", "Destroy 3", "Show 3 1",
  // "SetTitle 3 \"title\"", "SetBusy 1", "KeepAlive" (a run of KeepAlive calls is one line).
  const std::vector<std::string>& journal() const { return journal_; }
  std::vector<std::string> TakeJournal();

 private:
  DesktopInfo desktop_;
  Insets insets_;
  std::map<NativeId, Native> natives_;
  std::deque<Event> queue_;
  NativeId next_ = 1;
  bool busy_ = false;
  int keepAlives_ = 0;
  std::string clipboard_, primary_;
  std::vector<std::string> journal_;
};

}  // namespace os2::host
