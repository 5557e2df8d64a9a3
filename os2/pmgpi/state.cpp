#include <cstring>

#include "../host/host.h"
#include "../host/utf8.h"
#include "../platform.h"
#include "font.h"
#include "gpi_state.h"

namespace os2::gpi {

namespace {
constexpr uint32_t kFirstIndex = 16;  // 1 to 15 are the face's special handle values
constexpr uint32_t kMaxSlots = 0xFFFF - kFirstIndex;

int DisplayDpi() {
  host::Host* h = Platform::Get().host();
  int dpi = h ? h->Desktop().dpi : 96;
  return dpi > 0 ? dpi : 96;
}
}  // namespace

GraphicsState::GraphicsState() = default;
GraphicsState::~GraphicsState() = default;

HPS GraphicsState::Create(const DrawTarget& target) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= kMaxSlots) return NULLHANDLE;
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.ps = std::make_unique<PresentationSpace>();
  slot.ps->target = target;
  return (static_cast<uint32_t>(slot.generation) << 16) | (index + kFirstIndex);
}

PresentationSpace* GraphicsState::Find(HPS hps) {
  uint32_t low = hps & 0xFFFF;
  if (low < kFirstIndex) return nullptr;
  uint32_t index = low - kFirstIndex;
  if (index >= slots_.size()) return nullptr;
  Slot& slot = slots_[index];
  if (!slot.ps || slot.generation != (hps >> 16)) return nullptr;
  return slot.ps.get();
}

void GraphicsState::Destroy(HPS hps) {
  if (!Find(hps)) return;
  uint32_t index = (hps & 0xFFFF) - kFirstIndex;
  Slot& slot = slots_[index];
  slot.ps.reset();
  // Generation 0 would make a handle whose high half is empty; skip it.
  if (++slot.generation == 0) slot.generation = 1;
  free_.push_back(index);
}

void GraphicsState::Record(HPS hps, const std::string& call) {
  PresentationSpace* ps = Find(hps);
  if (!ps) return;
  auto it = journals_.find(ps->target.hwnd);
  if (it != journals_.end() && it->second.on) it->second.lines.push_back(call);
}

void GraphicsState::SetJournal(HWND hwnd, bool on) { journals_[hwnd].on = on; }

std::vector<std::string> GraphicsState::TakeJournal(HWND hwnd) {
  auto it = journals_.find(hwnd);
  if (it == journals_.end()) return {};
  std::vector<std::string> lines = std::move(it->second.lines);
  it->second.lines.clear();
  if (!it->second.on) journals_.erase(it);
  return lines;
}

FontSet& GraphicsState::Fonts() {
  int dpi = DisplayDpi();
  if (!fonts_ || dpi != fontDpi_) {
    fonts_ = std::make_unique<FontSet>(dpi);
    fontDpi_ = dpi;
  }
  return *fonts_;
}

// ---- the internal face

HPS CreatePS(const DrawTarget& target) { return Platform::Get().gpi().Create(target); }
void DestroyPS(HPS hps) { Platform::Get().gpi().Destroy(hps); }
bool IsPS(HPS hps) { return Platform::Get().gpi().Find(hps) != nullptr; }
HWND WindowOfPS(HPS hps) {
  PresentationSpace* ps = Platform::Get().gpi().Find(hps);
  return ps ? ps->target.hwnd : NULLHANDLE;
}

FontInfo DefaultFont() { return Platform::Get().gpi().Fonts().info(); }

int TextWidth(PCCH text, int cch) {
  if (!text) return 0;
  size_t n = cch < 0 ? std::strlen(text) : static_cast<size_t>(cch);
  return Platform::Get().gpi().Fonts().Width(host::DecodeBytes(text, n));
}

LONG PelsPerMetre() {
  // A metre is 10000/254 inches; rounded to the nearest pel.
  return static_cast<LONG>((static_cast<long long>(DisplayDpi()) * 10000 + 127) / 254);
}

void SetJournal(HWND hwnd, bool on) { Platform::Get().gpi().SetJournal(hwnd, on); }
std::vector<std::string> TakeJournal(HWND hwnd) { return Platform::Get().gpi().TakeJournal(hwnd); }

}  // namespace os2::gpi
