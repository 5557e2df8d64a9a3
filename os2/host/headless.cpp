// The host in memory: windows as surfaces kept by id, events queued by the test, and a journal of
// what changed on the desktop.
#include "headless.h"

#include <algorithm>
#include <cstring>

namespace os2::host {

namespace {

// Returns a new surface that the caller owns and must destroy. The copy is ARGB32 whatever the
// source's format, so PelAt can count on four bytes a pel.
cairo_surface_t* CopySurface(cairo_surface_t* src) {
  cairo_surface_flush(src);
  int cx = cairo_image_surface_get_width(src);
  int cy = cairo_image_surface_get_height(src);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
  cairo_t* cr = cairo_create(copy);
  // SOURCE replaces the copy's pels, alpha included, instead of blending with them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // PelAt reads the pixel memory directly, so pending drawing has to be in it first.
  cairo_surface_flush(copy);
  return copy;
}

const char* KindName(WindowKind kind) {
  switch (kind) {
    case WindowKind::Frame:
      return "Frame";
    case WindowKind::DialogFrame:
      return "DialogFrame";
    case WindowKind::Popup:
      return "Popup";
  }
  return "?";
}

}  // namespace

HeadlessHost::HeadlessHost(DesktopInfo desktop, Insets frameInsets)
    : desktop_(desktop), insets_(frameInsets) {}

// Destroy leaves entries in the map, so the contents of destroyed windows are freed here too.
HeadlessHost::~HeadlessHost() {
  for (auto& [id, n] : natives_)
    if (n.content) cairo_surface_destroy(n.content);
}

DesktopInfo HeadlessHost::Desktop() { return desktop_; }

// Dialog borders and drop-downs are drawn by the window manager itself.
Insets HeadlessHost::Decorations(WindowKind kind) {
  return kind == WindowKind::Frame ? insets_ : Insets{};
}

// Ids count up from 1 and are not reused, so 0 stays "none" and the map's order is the order of
// creation. A spec that is already visible gets no Show line of its own.
NativeId HeadlessHost::Create(const NativeSpec& spec) {
  NativeId id = next_++;
  natives_[id].spec = spec;
  journal_.push_back("Create " + std::to_string(id) + " " + KindName(spec.kind) + " \"" +
                     spec.title + "\"");
  return id;
}

// Only marks the entry: Find, PelAt and SavePng still reach the last content afterwards. A second
// call adds no journal line.
void HeadlessHost::Destroy(NativeId id) {
  auto it = natives_.find(id);
  if (it == natives_.end() || it->second.destroyed) return;
  journal_.push_back("Destroy " + std::to_string(id));
  it->second.destroyed = true;
  it->second.spec.visible = false;
}

void HeadlessHost::SetTitle(NativeId id, const std::string& utf8) {
  auto it = natives_.find(id);
  if (it == natives_.end()) return;
  journal_.push_back("SetTitle " + std::to_string(id) + " \"" + utf8 + "\"");
  it->second.spec.title = utf8;
}

// Only the size is recorded; the pixels are ignored and nothing is journalled.
void HeadlessHost::SetIcon(NativeId id, int cx, int cy, const uint32_t*) {
  auto it = natives_.find(id);
  if (it == natives_.end()) return;
  it->second.hasIcon = true;
  it->second.iconCx = cx;
  it->second.iconCy = cy;
}

void HeadlessHost::SetGeometry(NativeId id, int x, int y, int cx, int cy) {
  auto it = natives_.find(id);
  if (it == natives_.end()) return;
  NativeSpec& s = it->second.spec;
  s.x = x;
  s.y = y;
  s.cx = cx;
  s.cy = cy;
}

// Unlike SetBusy, a call that changes nothing is still journalled.
void HeadlessHost::Show(NativeId id, bool visible) {
  auto it = natives_.find(id);
  if (it == natives_.end() || it->second.destroyed) return;
  journal_.push_back("Show " + std::to_string(id) + (visible ? " 1" : " 0"));
  it->second.spec.visible = visible;
}

void HeadlessHost::Activate(NativeId id) { journal_.push_back("Activate " + std::to_string(id)); }

void HeadlessHost::Present(NativeId id, cairo_surface_t* content) {
  auto it = natives_.find(id);
  if (it == natives_.end() || !content) return;
  if (it->second.content) cairo_surface_destroy(it->second.content);
  it->second.content = CopySurface(content);
  ++it->second.presents;
}

// Never waits, whatever the timeout. onIdle gets one chance per call to push events; if it pushes
// none, the result is false and event is left untouched.
bool HeadlessHost::NextEvent(Event& event, int) {
  if (queue_.empty() && onIdle) onIdle();
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

bool HeadlessHost::Exhausted() { return queue_.empty(); }

void HeadlessHost::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  journal_.push_back(busy ? "SetBusy 1" : "SetBusy 0");
}

void HeadlessHost::KeepAlive() {
  ++keepAlives_;
  // Only the last line is compared: three calls, a SetTitle and one more call give three lines,
  // while keepAlives_ grows by 4. After TakeJournal the next call writes a line again.
  if (journal_.empty() || journal_.back() != "KeepAlive") journal_.push_back("KeepAlive");
}

bool HeadlessHost::SetSelectionText(const std::string& text, bool primary) {
  (primary ? primary_ : clipboard_) = text;
  return true;
}

std::vector<std::string> HeadlessHost::TakeJournal() {
  std::vector<std::string> taken;
  taken.swap(journal_);
  return taken;
}

void HeadlessHost::Push(const Event& event) { queue_.push_back(event); }

// Finds destroyed windows as well. Entries are not erased and a std::map does not move them, so
// the pointer holds for the host's life; its content surface is replaced at each Present.
const HeadlessHost::Native* HeadlessHost::Find(NativeId id) const {
  auto it = natives_.find(id);
  return it == natives_.end() ? nullptr : &it->second;
}

std::vector<NativeId> HeadlessHost::Windows() const {
  std::vector<NativeId> ids;
  for (const auto& [id, n] : natives_)
    if (!n.destroyed) ids.push_back(id);
  return ids;
}

// 0xFFFFFFFF (no colour can be that) outside the content or before anything was presented.
uint32_t HeadlessHost::PelAt(NativeId id, int x, int y) const {
  const Native* n = Find(id);
  if (!n || !n->content) return 0xFFFFFFFFu;
  int cx = cairo_image_surface_get_width(n->content);
  int cy = cairo_image_surface_get_height(n->content);
  if (x < 0 || y < 0 || x >= cx || y >= cy) return 0xFFFFFFFFu;
  const unsigned char* data = cairo_image_surface_get_data(n->content);
  int stride = cairo_image_surface_get_stride(n->content);
  uint32_t argb;
  // Rows are stored from the top while y counts from the bottom: with cy = 100, y = 0 is row 99.
  // The stride may exceed 4 * cx, so rows are stepped by it.
  std::memcpy(&argb, data + static_cast<size_t>(cy - 1 - y) * stride + 4 * x, 4);
  // Dropping the alpha byte keeps every real pel apart from the 0xFFFFFFFF answer.
  return argb & 0xFFFFFFu;
}

bool HeadlessHost::SavePng(NativeId id, const std::string& path) const {
  const Native* n = Find(id);
  if (!n || !n->content) return false;
  return cairo_surface_write_to_png(n->content, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool HeadlessHost::SaveDesktopPng(const std::string& path) const {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, desktop_.cx),
                                                  std::max(1, desktop_.cy));
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.25, 0.5, 0.5);
  cairo_paint(cr);
  for (const auto& [id, n] : natives_) {
    if (n.destroyed || !n.spec.visible || !n.content) continue;
    // spec.y is the bottom edge counted upwards, cairo wants the top edge counted downwards: on a
    // desktop 480 high, y = 100 and content 200 high give 180. The height is that of the presented
    // content, which SetGeometry does not change.
    int top = desktop_.cy - n.spec.y - cairo_image_surface_get_height(n.content);
    // Later windows cover earlier ones; Activate does not alter this order.
    cairo_set_source_surface(cr, n.content, n.spec.x, top);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace os2::host
