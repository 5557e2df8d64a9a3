/*
 * Keeps a tree of windows, addressed by handles made of a slot index and a generation, and runs
 * their message loop on top of a host windowing layer. Next serves queued messages first, then
 * paint requests made up from invalid rectangles, and only then host events, which HandleHostEvent
 * turns into posts, focus changes or new geometry. Dispatch and Send carry messages to the window
 * procedures. Those can destroy windows while they run, so handles are looked up again after a
 * call. Top-level windows own a cairo surface; their descendants draw into it through the place
 * and clip that TargetFor works out, and PresentAll hands it to the host. Window coordinates grow
 * upwards from the bottom left, surface rows downwards from the top.
 */
#include "wm.h"

#include <algorithm>
#include <cstring>

#include "../host/utf8.h"
#include "controls.h"
#include "scan_watch.h"
#include "wm_internal.h"

namespace os2::win {

namespace {

constexpr uint32_t kFirstSlot = 16;  // handles 1 to 15 are the special ones
// One of these bits is enough to keep a frame with FCF_DLGBORDER from becoming a DialogFrame in
// Create.
constexpr ULONG kDecoratedFcf =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;

RECTL WholeOf(const Window& w) { return RECTL{0, 0, w.cx, w.cy}; }

// With a child's negated position this turns a rectangle in the parent's coordinates into the
// child's own.
RECTL Offset(const RECTL& r, int dx, int dy) {
  return RECTL{r.xLeft + dx, r.yBottom + dy, r.xRight + dx, r.yTop + dy};
}

// The parts of a outside b.
std::vector<RECTL> Subtract(const RECTL& a, const RECTL& b) {
  RECTL i = Intersect(a, b);
  if (IsEmpty(i)) return {a};
  std::vector<RECTL> parts;
  // The side strips take the full height of a, the bottom and top strips only the width of the
  // overlap, so no two parts overlap. With a = (0,0,100,100) and b = (50,50,150,150) the parts are
  // (0,0,50,100) and (50,0,100,50).
  if (a.xLeft < i.xLeft) parts.push_back(RECTL{a.xLeft, a.yBottom, i.xLeft, a.yTop});
  if (a.xRight > i.xRight) parts.push_back(RECTL{i.xRight, a.yBottom, a.xRight, a.yTop});
  if (a.yBottom < i.yBottom) parts.push_back(RECTL{i.xLeft, a.yBottom, i.xRight, i.yBottom});
  if (a.yTop > i.yTop) parts.push_back(RECTL{i.xLeft, i.yTop, i.xRight, a.yTop});
  return parts;
}

// The bounding box, which can take in area that lies in neither rectangle. An empty rectangle
// would still stretch it, so Invalidate drops empty ones beforehand.
RECTL Union(const RECTL& a, const RECTL& b) {
  return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
               std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

// Starts out white. The caller owns the returned reference and must destroy it.
cairo_surface_t* NewSurface(int cx, int cy) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

}  // namespace

bool IsClass(const Window& w, PCSZ pszClass) {
  return w.cls && w.cls->name == WindowManager::ClassKey(pszClass);
}

WindowManager::WindowManager() {
  // The reserved slots exist but stay empty, so an index can be used directly into slots_. The
  // desktop window lives outside the slots, and Find answers for it separately.
  slots_.resize(kFirstSlot);
  desktop_ = std::make_unique<Window>();
  desktop_->hwnd = HWND_DESKTOP;
  desktop_->style = WS_VISIBLE;
  RegisterClass(WC_FRAME, FrameWndProc, 0, 8);
  RegisterClass(WC_BUTTON, ButtonWndProc, 0, 0);
  RegisterClass(WC_STATIC, StaticWndProc, 0, 0);
}

WindowManager::~WindowManager() {
  // The watcher was built on this manager, so it goes while the windows and slots are still there.
  watcher_.reset();
  host::Host* h = host();
  for (auto& [hps, open] : openPS_) {
    gpi::DestroyPS(hps);
    if (open.surface) cairo_surface_destroy(open.surface);
  }
  for (Slot& slot : slots_) {
    if (!slot.window) continue;
    // Windows go without WM_DESTROY here. A slot that is no longer live had its native window
    // destroyed in Destroy already.
    if (slot.window->native && h && slot.live) h->Destroy(slot.window->native);
    if (slot.window->surface) cairo_surface_destroy(slot.window->surface);
  }
}

host::Host* WindowManager::host() { return Platform::Get().host(); }

// Gives string names and numeric class atoms one key space. A value whose upper 16 bits are all
// ones is an atom and is not dereferenced: 0xFFFF0003 becomes "#3". Anything else is read as a C
// string, and null gives the empty key, which RegisterClass refuses.
std::string WindowManager::ClassKey(PCSZ pszClass) {
  auto v = reinterpret_cast<uintptr_t>(pszClass);
  if (!pszClass) return std::string();
  if (v <= 0xFFFFFFFFu && (v & 0xFFFF0000u) == 0xFFFF0000u) return "#" + std::to_string(v & 0xFFFF);
  return std::string(pszClass);
}

bool WindowManager::RegisterClass(PCSZ pszClass, PFNWP pfn, ULONG style, USHORT cbWords) {
  std::string key = ClassKey(pszClass);
  if (key.empty()) return false;
  auto cls = std::make_shared<WindowClass>();
  cls->name = key;
  cls->pfn = pfn;
  cls->style = style;
  cls->cbWords = cbWords;
  // Registering a name again replaces the entry for later windows. Existing windows hold their own
  // shared pointer to the old class and their own copy of its procedure.
  classes_[key] = std::move(cls);
  return true;
}

std::shared_ptr<const WindowClass> WindowManager::FindClass(PCSZ pszClass) {
  auto it = classes_.find(ClassKey(pszClass));
  return it == classes_.end() ? nullptr : it->second;
}

// Splits a handle into index (low 16 bits) and generation (high 16 bits): 0x00030014 is slot 20,
// generation 3. Unlike Find it also returns windows that are dead but not yet released, which
// Destroy and Release depend on.
Window* WindowManager::Slotted(HWND hwnd) {
  uint32_t index = hwnd & 0xFFFFu;
  uint32_t generation = hwnd >> 16;
  if (index < kFirstSlot || index >= slots_.size()) return nullptr;
  Slot& slot = slots_[index];
  // A handle kept from an earlier user of the slot fails here, because Release moves the
  // generation on.
  if (slot.generation != generation || !slot.window) return nullptr;
  return slot.window.get();
}

Window* WindowManager::Find(HWND hwnd) {
  if (hwnd == HWND_DESKTOP) return &Desktop();
  Window* w = Slotted(hwnd);
  if (!w || !slots_[hwnd & 0xFFFFu].live) return nullptr;
  return w;
}

// The size is read from the host on each call, so it follows a change of the desktop. Without a
// host the last known size stands.
Window& WindowManager::Desktop() {
  if (host::Host* h = host()) {
    host::DesktopInfo d = h->Desktop();
    desktop_->cx = d.cx;
    desktop_->cy = d.cy;
  }
  return *desktop_;
}

// Only a top-level window with a native counterpart has insets. Children, and top-levels whose
// native window is not created yet, get zeros.
host::Insets WindowManager::InsetsOf(const Window& w) {
  if (w.parent != HWND_DESKTOP || !w.native) return {};
  host::Host* h = host();
  return h ? h->Decorations(w.kind) : host::Insets{};
}

Window* WindowManager::FromNative(host::NativeId id) {
  // Without this check id 0 would match a top-level that has no native window.
  if (!id) return nullptr;
  for (HWND child : desktop_->children) {
    Window* w = Find(child);
    if (w && w->native == id) return w;
  }
  return nullptr;
}

Window* WindowManager::TopLevelOf(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || hwnd == HWND_DESKTOP) return nullptr;
  while (w && w->parent != HWND_DESKTOP) w = Find(w->parent);
  return w;
}

// A window counts as its own descendant, and every live window linked up to the desktop descends
// from HWND_DESKTOP.
bool WindowManager::IsDescendant(HWND hwnd, HWND ancestor) {
  for (Window* w = Find(hwnd); w; w = w->hwnd == HWND_DESKTOP ? nullptr : Find(w->parent))
    if (w->hwnd == ancestor) return true;
  return false;
}

POINTL WindowManager::DesktopOrigin(HWND hwnd) {
  POINTL p{0, 0};
  for (Window* w = Find(hwnd); w && w->hwnd != HWND_DESKTOP; w = Find(w->parent)) {
    p.x += w->x;
    p.y += w->y;
  }
  return p;
}

// True only if the window and all its ancestors below the desktop are visible. The last lookup
// makes an unknown handle false, since the loop does not run for it.
bool WindowManager::IsShowing(HWND hwnd) {
  for (Window* w = Find(hwnd); w && w->hwnd != HWND_DESKTOP; w = Find(w->parent))
    if (!w->visible()) return false;
  return Find(hwnd) != nullptr;
}

// Walks up like IsShowing: one disabled ancestor shuts off input for everything below it.
bool WindowManager::IsInputEnabled(HWND hwnd) {
  for (Window* w = Find(hwnd); w && w->hwnd != HWND_DESKTOP; w = Find(w->parent))
    if (!w->enabled()) return false;
  return Find(hwnd) != nullptr;
}

HWND WindowManager::Create(HWND parent, PCSZ pszClass, PCSZ pszName, ULONG style, int x, int y,
                           int cx, int cy, HWND owner, HWND insertBehind, USHORT id,
                           PVOID ctlData) {
  Window* p = Find(parent);
  if (!p) return 0;
  auto cls = FindClass(pszClass);
  if (!cls) return 0;
  // An owner that no longer exists is dropped rather than failing the creation.
  if (owner && !Find(owner)) owner = 0;

  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    // The index has to fit in the low 16 bits of the handle.
    if (slots_.size() >= 0x10000) return 0;
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.window = std::make_unique<Window>();
  slot.live = true;
  // The Window sits on the heap, so this reference holds even if WM_CREATE makes more windows and
  // slots_ grows.
  Window& w = *slot.window;
  HWND hwnd = (static_cast<HWND>(slot.generation) << 16) | index;
  w.hwnd = hwnd;
  w.cls = cls;
  w.pfn = cls->pfn;
  w.parent = parent;
  w.owner = owner;
  w.style = style & ~WS_VISIBLE;  // shown once WM_CREATE is through
  w.id = id;
  if (pszName) w.text = pszName;
  w.x = x;
  w.y = y;
  w.cx = std::max(0, cx);
  w.cy = std::max(0, cy);
  w.sized = cx > 0 || cy > 0;
  w.words.assign(cls->cbWords, 0);

  bool isFrame = IsClass(w, WC_FRAME);
  // For a frame the creation data points to its FCF flags. They are needed before the native
  // window is made, as they decide its kind, title bar and task list entry.
  if (isFrame && ctlData) w.fcf = *static_cast<const ULONG*>(ctlData);

  Window* pw = Find(parent);
  auto& sib = pw->children;
  if (insertBehind == HWND_BOTTOM) {
    sib.push_back(hwnd);
  } else {
    // The front of the list is the top of the z-order. A sibling that is not in the list puts the
    // new window at the front.
    auto it = std::find(sib.begin(), sib.end(), insertBehind);
    sib.insert(it == sib.end() ? sib.begin() : it + 1, hwnd);
  }

  if (parent == HWND_DESKTOP) {
    if (isFrame) {
      // FS_DLGBORDER alone makes a dialog, while FCF_DLGBORDER does so only without the decorated
      // bits. FCF_DLGBORDER with FCF_TITLEBAR therefore gives an ordinary Frame.
      bool dialog = (style & FS_DLGBORDER) || ((w.fcf & FCF_DLGBORDER) && !(w.fcf & kDecoratedFcf));
      w.kind = dialog ? host::WindowKind::DialogFrame : host::WindowKind::Frame;
    } else {
      w.kind = host::WindowKind::Popup;
    }
    if (host::Host* h = host()) {
      // Asked of the host directly, because InsetsOf returns zeros until w.native is set.
      host::Insets in = h->Decorations(w.kind);
      host::NativeSpec spec;
      spec.kind = w.kind;
      spec.title = host::BytesToUtf8(w.text.data(), w.text.size());
      // The window's rectangle includes the decorations, the native one only the content. With
      // side insets of 4, a width of 300 gives 292.
      spec.x = w.x + in.left;
      spec.y = w.y + in.bottom;
      spec.cx = std::max(1, w.cx - in.left - in.right);
      spec.cy = std::max(1, w.cy - in.top - in.bottom);
      // Created hidden; Show at the end of Create reveals it, after the window has had WM_CREATE.
      spec.visible = false;
      spec.titleBar = (w.fcf & FCF_TITLEBAR) != 0;
      spec.taskList = (w.fcf & FCF_TASKLIST) != 0;
      if (Window* ot = TopLevelOf(owner)) spec.owner = ot->native;
      w.native = h->Create(spec);
    }
    w.surface = NewSurface(1, 1);
    // Has to follow the native creation: before it InsetsOf gives zeros, and the surface would
    // include the decorations.
    ResizeSurface(w);
  }

  // A nonzero result refuses the window. The procedure may also have destroyed it already, so the
  // handle is checked before the result is acted on.
  MRESULT refused = Send(hwnd, WM_CREATE, MPFROMP(ctlData), 0);
  if (!Find(hwnd)) return 0;
  if (refused) {
    Destroy(hwnd);
    return 0;
  }
  if (style & WS_VISIBLE) Show(hwnd, true);
  return Find(hwnd) ? hwnd : 0;
}

// Sends WM_DESTROY to the parent before its children but lists the children first in doomed.
// Nothing is freed here, so handles keep working while the messages run.
void WindowManager::DestroyTree(Window& w, std::vector<HWND>& doomed) {
  // Set before the message, so that a procedure calling Destroy on itself is turned away instead
  // of starting over.
  w.destroying = true;
  HWND hwnd = w.hwnd;
  Send(hwnd, WM_DESTROY, 0, 0);
  Window* self = Slotted(hwnd);
  // A copy, because the children's procedures may change the list during the walk.
  std::vector<HWND> kids = self->children;
  for (HWND child : kids) {
    Window* c = Find(child);
    if (c && !c->destroying) DestroyTree(*c, doomed);
  }
  doomed.push_back(hwnd);
}

bool WindowManager::Destroy(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || w->destroying) return false;
  HWND parent = w->parent;
  // Both values are taken now, as nothing can be asked about the window once it is gone. The
  // rectangle is in the parent's coordinates.
  bool wasShowing = IsShowing(hwnd);
  RECTL oldRect{w->x, w->y, w->x + w->cx, w->y + w->cy};

  std::vector<HWND> doomed;
  DestroyTree(*w, doomed);

  // Parents die after their children were told; unlink them all now.
  if (Window* p = Find(parent)) {
    auto& sib = p->children;
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
  }
  auto isDoomed = [&](HWND h) {
    return std::find(doomed.begin(), doomed.end(), h) != doomed.end();
  };
  bool lostFocus = isDoomed(focus_);
  if (isDoomed(capture_)) capture_ = 0;
  if (isDoomed(active_)) active_ = 0;
  host::Host* h = host();
  // All windows are marked dead before the first is released. From here on Find no longer sees
  // them, but Slotted does.
  for (HWND d : doomed) {
    Window* dw = Slotted(d);
    if (dw->native && h) h->Destroy(dw->native);
    dw->native = 0;
    slots_[d & 0xFFFFu].live = false;
    dw->dead = true;
  }
  // A window whose procedure is still on the call stack survives this; Send releases it when the
  // last call returns.
  for (HWND d : doomed) Release(d);

  if (lostFocus) {
    // If a top-level was destroyed, the focus stays empty.
    focus_ = 0;
    // The focus falls back to the nearest window left standing, within the same top-level.
    if (parent != HWND_DESKTOP && Find(parent)) SetFocus(parent);
  }
  // Only the parent is invalidated. Siblings that lay beneath are repainted by
  // InvalidateChildrenUnder once the parent's EndPaint runs.
  if (wasShowing && parent != HWND_DESKTOP) Invalidate(parent, &oldRect, false);
  return true;
}

// Does nothing unless the window is dead and none of its calls is running, so it may be called
// early or twice.
void WindowManager::Release(HWND hwnd) {
  Window* w = Slotted(hwnd);
  if (!w || !w->dead || w->calls > 0) return;
  uint32_t index = hwnd & 0xFFFFu;
  Slot& slot = slots_[index];
  if (w->surface) cairo_surface_destroy(w->surface);
  slot.window.reset();
  // Makes old handles to this slot stale. After 65535 the counter wraps to 0, which is skipped, so
  // a reused slot's handle is not just its bare index.
  slot.generation = static_cast<uint16_t>(slot.generation + 1);
  if (slot.generation == 0) slot.generation = 1;
  free_.push_back(index);
}

void WindowManager::DestroyAll() {
  while (!desktop_->children.empty()) {
    HWND top = desktop_->children.front();
    // Destroy refuses a window that is already being destroyed or whose handle is stale. Unlinking
    // it by hand keeps the loop from running for ever.
    if (!Destroy(top)) {
      auto& sib = desktop_->children;
      sib.erase(std::remove(sib.begin(), sib.end(), top), sib.end());
    }
  }
  // Cleared last, since the WM_DESTROY handlers may have posted more.
  queue_.clear();
  deferred_.clear();
}

// Creates the watcher on first use. Next and SetPos test watcher_ directly, so they do not bring
// one into being.
ScanWatcher& WindowManager::watcher() {
  if (!watcher_) watcher_ = std::make_unique<ScanWatcher>(*this);
  return *watcher_;
}

// Runs the queued messages and paints of one top-level and its descendants until none are left. It
// reads no host events and leaves other windows' messages, and those without a window, in the
// queue in their order.
void WindowManager::PumpWindow(HWND top) {
  for (;;) {
    Window* w = Find(top);
    if (!w) return;
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [&](const QMSG& m) { return m.hwnd && IsDescendant(m.hwnd, top); });
    QMSG m;
    if (it != queue_.end()) {
      m = *it;
      // Taken out before it is dispatched, because the procedure may post and so change queue_.
      queue_.erase(it);
    } else if (!FindPaintIn(*w, 0, m)) {
      return;
    }
    Dispatch(m);
  }
}

MRESULT WindowManager::Send(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (!w->pfn) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  // While the count is above zero Release leaves the window alone. Without it, a window destroying
  // itself inside its procedure would leave w dangling on the lines after the call.
  ++w->calls;
  MRESULT r = w->pfn(hwnd, msg, mp1, mp2);
  --w->calls;
  if (w->dead && w->calls == 0) Release(hwnd);
  return r;
}

bool WindowManager::Post(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  // Handle 0 is accepted and queues a message for no window, which Dispatch drops.
  if (hwnd && !Find(hwnd)) return false;
  QMSG m{};
  m.hwnd = hwnd;
  m.msg = msg;
  m.mp1 = mp1;
  m.mp2 = mp2;
  queue_.push_back(m);
  return true;
}

bool WindowManager::Matches(const QMSG& m, HWND filter, USHORT first, USHORT last) {
  // A message without a window fails any window filter, since handle 0 descends from nothing.
  if (filter && !IsDescendant(m.hwnd, filter)) return false;
  if (first == 0 && last == 0) return true;
  return m.msg >= first && m.msg <= last;
}

bool WindowManager::FindPaintIn(Window& w, HWND filter, QMSG& msg) {
  // A hidden window hides its whole subtree from painting; its invalid area waits until it is
  // shown.
  if (!w.visible()) return false;
  if (w.hasInvalid && (!filter || IsDescendant(w.hwnd, filter))) {
    // The WM_PAINT is made up on the spot and the invalid area left as it is, so the same window
    // is found again until Validate runs.
    msg = QMSG{};
    msg.hwnd = w.hwnd;
    msg.msg = WM_PAINT;
    return true;
  }
  // Bottom of the z-order first, so that upper siblings are drawn over lower ones.
  std::vector<HWND> kids = w.children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Window* c = Find(*it); c && FindPaintIn(*c, filter, msg)) return true;
  return false;
}

bool WindowManager::FindPaint(HWND filter, QMSG& msg) {
  std::vector<HWND> tops = desktop_->children;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Window* t = Find(*it); t && FindPaintIn(*t, filter, msg)) return true;
  return false;
}

bool WindowManager::Next(QMSG& msg, HWND filter, USHORT first, USHORT last, bool remove,
                         bool wait) {
  // The program looks at its queue again: whatever scan ran is over.
  if (watcher_) watcher_->EndScan();
  for (;;) {
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->hwnd && !Find(it->hwnd)) {
        it = queue_.erase(it);  // its window is gone
        continue;
      }
      if (Matches(*it, filter, first, last)) {
        msg = *it;
        if (remove) queue_.erase(it);
        return true;
      }
      ++it;
    }
    bool paintWanted = (first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last);
    // The remove flag has no bearing on paints: they are not in the queue and end only by
    // validation.
    if (paintWanted && FindPaint(filter, msg)) return true;

    host::Host* h = host();
    host::Event ev;
    // Events set aside earlier are older than what the host still holds, so they go first.
    if (!deferred_.empty()) {
      ev = deferred_.front();
      deferred_.pop_front();
      HandleHostEvent(ev);
      continue;
    }
    if (h && h->NextEvent(ev, 0)) {
      HandleHostEvent(ev);
      continue;
    }
    // Reached only when the host has nothing pending. If a FocusIn has come in the meantime,
    // desktopFocus is true again and the open menu is left alone.
    if (HWND lost = focusLost_) {
      focusLost_ = 0;
      Window* top = Find(lost);
      HWND menu = top && !top->desktopFocus ? WinWindowFromID(lost, FID_MENU) : NULLHANDLE;
      if (menu) {
        WinPostMsg(menu, WM_CANCELMENU, MPVOID, MPVOID);
        continue;
      }
    }
    // Drawing reaches the screen when there is nothing left to do, so a run of paints shows up as
    // one picture. A caller that does not wait gets this too.
    PresentAll();
    if (!wait) return false;
    // Whatever kept the program busy (a scan) is over once it waits for input.
    if (watcher_) watcher_->EndSession();
    if (h) h->SetBusy(false);
    if (h && h->NextEvent(ev, -1)) {
      HandleHostEvent(ev);
      continue;
    }
    // The idle hook may have posted or invalidated something.
    QMSG probe;
    if (!queue_.empty() || FindPaint(0, probe)) continue;
    // With no more input possible the caller receives WM_QUIT and true, so it has to look at the
    // message itself to end its loop.
    if (!h || h->Exhausted()) {
      msg = QMSG{};
      msg.msg = WM_QUIT;
      return true;
    }
  }
}

MRESULT WindowManager::Dispatch(const QMSG& m) {
  Window* w = Find(m.hwnd);
  if (!w) return 0;
  // The stack of windows being dispatched, innermost last. The destructor pops the entry on each
  // of the returns below.
  struct Dispatching {
    std::vector<HWND>& stack;
    explicit Dispatching(std::vector<HWND>& s, HWND hwnd) : stack(s) { stack.push_back(hwnd); }
    ~Dispatching() { stack.pop_back(); }
  } dispatching(dispatching_, m.hwnd);
  if (m.msg != WM_PAINT) return Send(m.hwnd, m.msg, m.mp1, m.mp2);

  // LayoutFrame sets eraseNext when a client changes size. The flag is cleared first, so one
  // resize erases once.
  if (w->eraseNext && w->hasInvalid) {
    w->eraseNext = false;
    RECTL rc = w->invalid;
    gpi::DrawTarget t;
    if (TargetFor(m.hwnd, &rc, t)) {
      HPS hps = gpi::CreatePS(t);
      MRESULT erase = Send(m.hwnd, WM_ERASEBACKGROUND, MPFROMLONG(hps), MPFROMP(&rc));
      // A nonzero answer leaves the erasing to this code, which fills the invalid part with white;
      // zero means the procedure dealt with it.
      if (erase) FillRect(t, rc, kWhite);
      gpi::DestroyPS(hps);
      MarkDirty(m.hwnd);
    }
  }
  if (!(w = Find(m.hwnd))) return 0;
  // BeginPaint clears this through Validate. If the procedure invalidates again after that, the
  // flag is already down and the new area is kept for the next paint.
  w->paintPending = true;
  MRESULT r = Send(m.hwnd, WM_PAINT, m.mp1, m.mp2);
  // A procedure that never validates would be asked to paint for ever.
  if ((w = Find(m.hwnd)) && w->paintPending) Validate(m.hwnd);
  return r;
}

// Paints the window and its descendants at once, without waiting for Next to find the queue empty.
void WindowManager::Update(HWND hwnd) {
  QMSG m;
  Window* w = Find(hwnd);
  while (w && FindPaintIn(*w, 0, m)) {
    Dispatch(m);
    w = Find(hwnd);
  }
}

bool WindowManager::SetPos(HWND hwnd, HWND insertBehind, int x, int y, int cx, int cy, USHORT fs) {
  Window* w = Find(hwnd);
  if (!w || hwnd == HWND_DESKTOP) return false;
  bool topLevel = w->parent == HWND_DESKTOP;
  // A window appearing after a scan (its pie, a box) must not find the progress over it.
  if (topLevel && (fs & SWP_SHOW) && !w->visible() && watcher_ &&
      hwnd != watcher_->progressWindow()) {
    watcher_->EndScan();
    // Ending the scan may have run messages, so the window is looked up again.
    if (!(w = Find(hwnd))) return false;
  }
  bool wasShowing = IsShowing(hwnd);
  RECTL oldRect{w->x, w->y, w->x + w->cx, w->y + w->cy};
  int oldCx = w->cx, oldCy = w->cy;

  if (fs & SWP_MOVE) {
    w->x = x;
    w->y = y;
  }
  if (fs & SWP_SIZE) {
    w->cx = std::max(0, cx);
    w->cy = std::max(0, cy);
    w->sized = true;
  }
  if (fs & SWP_ZORDER) {
    if (Window* p = Find(w->parent)) {
      auto& sib = p->children;
      sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
      if (insertBehind == HWND_BOTTOM) {
        sib.push_back(hwnd);
      } else {
        auto it = std::find(sib.begin(), sib.end(), insertBehind);
        sib.insert(it == sib.end() ? sib.begin() : it + 1, hwnd);
      }
    }
  }
  // Minimizing leaves maximized set, so both can be true at once; restoring clears both.
  if (fs & SWP_MAXIMIZE) {
    w->maximized = true;
    w->minimized = false;
  }
  if (fs & SWP_MINIMIZE) w->minimized = true;
  if (fs & SWP_RESTORE) w->maximized = w->minimized = false;
  if (fs & SWP_SHOW) w->style |= WS_VISIBLE;
  if (fs & SWP_HIDE) w->style &= ~WS_VISIBLE;

  // Judged by the values, not the flags: a move to the same place does no further work.
  bool moved = oldRect.xLeft != w->x || oldRect.yBottom != w->y;
  bool resized = oldCx != w->cx || oldCy != w->cy;
  bool showing = IsShowing(hwnd);
  host::Host* h = host();

  if (topLevel) {
    // Comes before the TargetFor call below, which measures from the height of the surface.
    if (resized) ResizeSurface(*w);
    // When the change came from the host, fromHost_ keeps it from being sent straight back.
    if ((moved || resized) && !fromHost_ && h && w->native) SyncNative(*w);
    if (wasShowing != showing && h && w->native) h->Show(w->native, showing);
  } else if (wasShowing && (moved || resized || !showing)) {
    // What the window no longer covers shows its parent again.
    RECTL newRect{w->x, w->y, w->x + w->cx, w->y + w->cy};
    // A width going from 150 to 100 with the origin unchanged leaves the strip from 100 to 150 for
    // the parent to repaint; a hidden window leaves its whole old rectangle.
    for (const RECTL& r : showing ? Subtract(oldRect, newRect) : std::vector<RECTL>{oldRect})
      Invalidate(w->parent, &r, false);
  }
  if (showing && !wasShowing) {
    Invalidate(hwnd, nullptr, false);
  } else if (showing && (moved || resized)) {
    // The surface keeps what was drawn where it was: a window whose top-left stayed put and
    // whose class does not ask for a whole redraw only paints what it newly covers.
    gpi::DrawTarget t;
    // Compares the top-left on the surface with the one NoteDrawn stored. Growing by 20 with y
    // unchanged lifts the top edge and fails the test; growing by 20 while y drops by 20 passes.
    bool anchored =
        w->drawn && TargetFor(hwnd, nullptr, t) && t.xSurface == w->surfX && t.ySurface == w->surfY;
    if (!anchored) {
      Invalidate(hwnd, nullptr, false);
    } else {
      if (w->cx > oldCx) {
        RECTL r{oldCx, 0, w->cx, w->cy};
        Invalidate(hwnd, &r, false);
      }
      if (w->cy > oldCy) {
        // With the top edge fixed, new height appears at the bottom: from 100 to 120 the rows 0 to
        // 20 need paint.
        RECTL r{0, 0, w->cx, w->cy - oldCy};
        Invalidate(hwnd, &r, false);
      }
    }
  }

  if (resized) {
    if (w->cls && (w->cls->style & CS_SIZEREDRAW)) Invalidate(hwnd, nullptr, false);
    // Sent last, with the old size first and the new one second. The procedure may destroy the
    // window, so w is not used afterwards.
    Send(hwnd, WM_SIZE, MPFROM2SHORT(oldCx, oldCy), MPFROM2SHORT(w->cx, w->cy));
  }
  return true;
}

bool WindowManager::Show(HWND hwnd, bool show) {
  // The zero position and size are ignored, as neither SWP_MOVE nor SWP_SIZE is given.
  return SetPos(hwnd, 0, 0, 0, 0, 0, show ? SWP_SHOW : SWP_HIDE);
}

bool WindowManager::Enable(HWND hwnd, bool enable) {
  Window* w = Find(hwnd);
  if (!w || hwnd == HWND_DESKTOP) return false;
  if (w->enabled() == enable) return true;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // Otherwise HandleHostEvent would go on choosing the captured window and drop every mouse event
  // because it is disabled.
  if (!enable && capture_ && IsDescendant(capture_, hwnd)) capture_ = 0;
  Send(hwnd, WM_ENABLE, MPFROMSHORT(enable ? TRUE : FALSE), 0);
  if (w->parent != HWND_DESKTOP) Invalidate(hwnd, nullptr, false);
  return true;
}

bool WindowManager::SetText(HWND hwnd, const std::string& text) {
  Window* w = Find(hwnd);
  if (!w || hwnd == HWND_DESKTOP) return false;
  w->text = text;
  if (w->parent == HWND_DESKTOP && w->native)
    if (host::Host* h = host()) h->SetTitle(w->native, host::BytesToUtf8(text.data(), text.size()));
  Send(hwnd, WM_SETWINDOWPARAMS, 0, 0);
  // Only buttons and statics are repainted from here; other classes have WM_SETWINDOWPARAMS to
  // react to.
  if (IsClass(*w, WC_BUTTON) || IsClass(*w, WC_STATIC)) Invalidate(hwnd, nullptr, false);
  return true;
}

// Descends from the top-level to the deepest visible window under the point, given in the
// top-level's coordinates. The list runs from the top of the z-order, so the first hit wins.
// Disabled windows are found too.
HWND WindowManager::WindowAt(HWND topLevel, int x, int y) {
  Window* w = Find(topLevel);
  if (!w) return 0;
  for (;;) {
    Window* hit = nullptr;
    for (HWND child : w->children) {
      Window* c = Find(child);
      // Statics let the pointer through to what lies under them.
      if (!c || !c->visible() || IsClass(*c, WC_STATIC)) continue;
      if (x >= c->x && x < c->x + c->cx && y >= c->y && y < c->y + c->cy) {
        hit = c;
        break;
      }
    }
    if (!hit) return w->hwnd;
    // Into the hit window's coordinates: (30,40) over a child at (10,10) becomes (20,30).
    x -= hit->x;
    y -= hit->y;
    w = hit;
  }
}

// ---- painting

bool WindowManager::Invalidate(HWND hwnd, const RECTL* rect, bool includeChildren) {
  Window* w = Find(hwnd);
  if (!w) return false;
  if (hwnd == HWND_DESKTOP) return true;
  // Clipped to the window; a rectangle wholly outside it changes nothing and still counts as
  // success.
  RECTL r = Intersect(rect ? *rect : WholeOf(*w), WholeOf(*w));
  if (IsEmpty(r)) return true;
  w->invalid = w->hasInvalid ? Union(w->invalid, r) : r;
  w->hasInvalid = true;
  if (includeChildren) {
    std::vector<HWND> kids = w->children;
    for (HWND child : kids) {
      Window* c = Find(child);
      if (!c || !c->visible()) continue;
      // For a child at x = 10, the parent's 0 to 50 becomes -10 to 40, which the nested call clips
      // to 0 to 40.
      RECTL cr = Offset(r, -c->x, -c->y);
      Invalidate(child, &cr, true);
    }
  }
  return true;
}

void WindowManager::Validate(HWND hwnd) {
  if (Window* w = Find(hwnd)) {
    w->hasInvalid = false;
    w->paintPending = false;
  }
}

bool WindowManager::TargetFor(HWND hwnd, const RECTL* clip, gpi::DrawTarget& out) {
  Window* w = Find(hwnd);
  Window* top = TopLevelOf(hwnd);
  if (!w || !top || !top->surface) return false;
  host::Insets in = InsetsOf(*top);
  // Window origin in the top-level's own pels, and the visible part, in the window's pels.
  int ox = 0, oy = 0;
  RECTL vis = WholeOf(*w);
  for (Window* a = w; a != top; a = Find(a->parent)) {
    ox += a->x;
    oy += a->y;
    Window* p = Find(a->parent);
    // At this point (ox, oy) is the window's origin in p's coordinates, so the negated offset
    // brings p's rectangle into the window's own. Each ancestor can only shrink the visible part.
    vis = Intersect(vis, Offset(WholeOf(*p), -ox, -oy));
  }
  RECTL content{in.left, in.bottom, top->cx - in.right, top->cy - in.top};
  vis = Intersect(vis, Offset(content, -ox, -oy));
  if (clip) vis = Intersect(vis, *clip);
  // Emptiness takes one fixed form and is no failure: the caller gets a target in which nothing is
  // visible.
  if (IsEmpty(vis)) vis = RECTL{0, 0, 0, 0};
  int surfaceCy = cairo_image_surface_get_height(top->surface);
  out.hwnd = hwnd;
  out.surface = top->surface;
  out.xSurface = ox - in.left;
  // Flips from bottom-up to top-down: the surface row of the window's top edge. With a 300 high
  // surface, no insets, oy = 50 and a height of 100, it is 300 - 150 = 150.
  out.ySurface = surfaceCy - (oy - in.bottom + w->cy);
  out.cx = w->cx;
  out.cy = w->cy;
  out.clip = vis;
  return true;
}

void WindowManager::NoteDrawn(const gpi::DrawTarget& t) {
  if (Window* w = Find(t.hwnd)) {
    w->drawn = true;
    w->surfX = t.xSurface;
    w->surfY = t.ySurface;
  }
}

void WindowManager::MarkDirty(HWND hwnd) {
  if (Window* top = TopLevelOf(hwnd)) top->dirty = true;
}

HPS WindowManager::GetPS(HWND hwnd) {
  gpi::DrawTarget t;
  if (!TargetFor(hwnd, nullptr, t)) return 0;
  HPS hps = gpi::CreatePS(t);
  if (!hps) return 0;
  NoteDrawn(t);
  // The extra reference keeps the surface alive if ResizeSurface replaces it or the window is
  // destroyed while the space is open. ReleasePS gives it back.
  openPS_[hps] = OpenPS{hwnd, false, t.clip, cairo_surface_reference(t.surface)};
  MarkDirty(hwnd);
  return hps;
}

// Drawing outside a paint covers the children too (nothing clips them), so they paint again.
bool WindowManager::ReleasePS(HPS hps) {
  auto it = openPS_.find(hps);
  if (it == openPS_.end()) return false;
  // Copied because the erase on the next line destroys the entry.
  OpenPS open = it->second;
  openPS_.erase(it);
  gpi::DestroyPS(hps);
  cairo_surface_destroy(open.surface);
  InvalidateChildrenUnder(open.hwnd, open.clip);
  return true;
}

HPS WindowManager::BeginPaint(HWND hwnd, PRECTL prclPaint) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // With nothing invalid the clip is empty, yet the caller still gets a presentation space and
  // must end it as usual.
  RECTL rc = w->hasInvalid ? w->invalid : RECTL{0, 0, 0, 0};
  gpi::DrawTarget t;
  if (!TargetFor(hwnd, &rc, t)) return 0;
  // Validated before any drawing, so that an Invalidate made while painting is not lost.
  Validate(hwnd);
  HPS hps = gpi::CreatePS(t);
  if (!hps) return 0;
  NoteDrawn(t);
  openPS_[hps] = OpenPS{hwnd, true, t.clip, cairo_surface_reference(t.surface)};
  // The caller gets the visible part of the invalid area, which can be smaller than what was
  // invalidated.
  if (prclPaint) *prclPaint = t.clip;
  MarkDirty(hwnd);
  return hps;
}

bool WindowManager::EndPaint(HPS hps) { return ReleasePS(hps); }

void WindowManager::InvalidateChildrenUnder(HWND hwnd, const RECTL& rect) {
  Window* w = Find(hwnd);
  if (!w || IsEmpty(rect)) return;
  std::vector<HWND> kids = w->children;
  for (HWND child : kids) {
    Window* c = Find(child);
    if (!c || !c->visible()) continue;
    RECTL cr = Offset(rect, -c->x, -c->y);
    // Only direct children are marked. Grandchildren follow when each child ends its own paint and
    // comes through here again.
    if (!IsEmpty(Intersect(cr, WholeOf(*c)))) Invalidate(child, &cr, false);
  }
}

void WindowManager::ResizeSurface(Window& w) {
  host::Insets in = InsetsOf(w);
  // At least 1 by 1, even when the decorations take up the whole window.
  int cx = std::max(1, w.cx - in.left - in.right);
  int cy = std::max(1, w.cy - in.top - in.bottom);
  if (w.surface && cairo_image_surface_get_width(w.surface) == cx &&
      cairo_image_surface_get_height(w.surface) == cy)
    return;
  cairo_surface_t* s = NewSurface(cx, cy);
  if (w.surface) {
    // What fits is kept, anchored at the top-left where the menu bar sits.
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, w.surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Gives up the window's own reference only; an open presentation space still holds the old
    // surface.
    cairo_surface_destroy(w.surface);
  }
  w.surface = s;
  w.dirty = true;
}

void WindowManager::SyncNative(Window& w) {
  host::Host* h = host();
  if (!h || !w.native) return;
  host::Insets in = InsetsOf(w);
  h->SetGeometry(w.native, w.x + in.left, w.y + in.bottom, std::max(1, w.cx - in.left - in.right),
                 std::max(1, w.cy - in.top - in.bottom));
}

void WindowManager::PresentAll() {
  host::Host* h = host();
  if (!h) return;
  for (HWND top : desktop_->children) {
    Window* w = Find(top);
    // A hidden window stays dirty and is therefore presented once it is visible.
    if (!w || !w->dirty || !w->native || !w->visible() || !w->surface) continue;
    // Cairo may still hold back drawing; the flush completes it before the host reads the surface.
    cairo_surface_flush(w->surface);
    h->Present(w->native, w->surface);
    w->dirty = false;
  }
}

// ---- frames

void WindowManager::ShellPosition(HWND frame) {
  Window* w = Find(frame);
  if (!w) return;
  Window& d = Desktop();
  // Cascades in steps of 32 and starts over after eight frames. On a 1024 by 768 desktop the
  // second frame is 768 by 512 at x = 32, y = 768 - 512 - 32 = 224.
  int n = shellPlaced_++ % 8;
  int cx = d.cx * 3 / 4, cy = d.cy * 2 / 3;
  int x = 32 * n;
  int y = std::max(0, d.cy - cy - 32 * n);
  SetPos(frame, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}

// Puts the menu along the top inside the decorations and gives the client the rest. The frame's
// measurements are read before the first message goes out, so f is not needed after it.
void WindowManager::LayoutFrame(HWND frame) {
  Window* f = Find(frame);
  if (!f) return;
  host::Insets in = InsetsOf(*f);
  int left = in.left, bottom = in.bottom;
  int cx = std::max(0, f->cx - in.left - in.right);
  int top = std::max(bottom, f->cy - in.top);
  HWND menu = 0, client = 0;
  for (HWND child : f->children) {
    Window* c = Find(child);
    if (c && c->id == FID_MENU && !menu) menu = child;
    if (c && c->id == FID_CLIENT && !client) client = child;
  }
  if (menu) {
    // The menu is asked how high it wants to be at this width, and is held to the room there is.
    int cy = static_cast<int>(LONGFROMMR(Send(menu, WM_QUERYHEIGHT, MPFROMSHORT(cx), 0)));
    cy = std::min(cy, top - bottom);
    top -= cy;
    SetPos(menu, 0, left, top, cx, cy, SWP_MOVE | SWP_SIZE);
  }
  // Looked up only now, because laying out the menu ran messages that may have destroyed the
  // client.
  if (Window* c = Find(client)) {
    int cy = std::max(0, top - bottom);
    // Compared before SetPos changes the size. The flag makes the next Dispatch of WM_PAINT erase
    // the client first.
    if (c->cx != cx || c->cy != cy) c->eraseNext = true;
    SetPos(client, 0, left, bottom, cx, cy, SWP_MOVE | SWP_SIZE);
  }
}

// ---- focus, activation, capture

void WindowManager::Activate(HWND topLevel) {
  Window* w = Find(topLevel);
  if (!w || w->parent != HWND_DESKTOP || active_ == topLevel) return;
  active_ = topLevel;
  // Skipped while a host event is being handled, as the host then already knows.
  if (host::Host* h = host(); h && w->native && !fromHost_) h->Activate(w->native);
}

bool WindowManager::SetFocus(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || hwnd == HWND_DESKTOP) return false;
  if (IsClass(*w, WC_FRAME)) {
    HWND client = WinWindowFromID(hwnd, FID_CLIENT);
    if (client) hwnd = client;
  }
  Window* top = TopLevelOf(hwnd);
  if (top) {
    Activate(top->hwnd);
    // Remembered per top-level, so that a click or FocusIn can bring the focus back to the same
    // window. It is stored even if the focus does not change.
    top->lastFocus = hwnd;
  }
  if (focus_ == hwnd) return true;
  HWND old = Find(focus_) ? focus_ : 0;
  // Changed before the messages, so both procedures see the new state. If the loser moves the
  // focus elsewhere, the test below skips the outdated gain message.
  focus_ = hwnd;
  if (old) Send(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
  if (focus_ == hwnd) Send(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
  return true;
}

bool WindowManager::SetCapture(HWND hwnd) {
  if (!hwnd) {
    capture_ = 0;
    return true;
  }
  if (!Find(hwnd) || hwnd == HWND_DESKTOP) return false;
  capture_ = hwnd;
  return true;
}

// ---- host input

void WindowManager::HandleHostEvent(const host::Event& ev) {
  using T = host::Event::Type;
  Window* top = FromNative(ev.window);
  switch (ev.type) {
    case T::MouseDown:
    case T::MouseUp:
    case T::MouseMove: {
      // This holds for moves as well: they pass only when the event names button 1.
      if (!top || ev.button != 1) return;
      host::Insets in = InsetsOf(*top);
      // Host coordinates count from the content area, window coordinates from the outer frame.
      int fx = ev.x + in.left, fy = ev.y + in.bottom;
      // A capturing window gets the mouse wherever the pointer is, so the position posted below
      // can be negative or beyond its size.
      HWND target = Find(capture_) ? capture_ : WindowAt(top->hwnd, fx, fy);
      if (!target || !IsInputEnabled(target)) return;
      if (ev.type == T::MouseDown && active_ != top->hwnd) {
        HWND remembered = top->lastFocus;
        if (remembered && Find(remembered) && IsDescendant(remembered, top->hwnd))
          SetFocus(remembered);
        else
          SetFocus(top->hwnd);
      }
      POINTL o = DesktopOrigin(target), t = DesktopOrigin(top->hwnd);
      // If the target starts 40 to the right of the top-level, fx = 120 becomes px = 80.
      int px = fx - (o.x - t.x), py = fy - (o.y - t.y);
      USHORT msg = ev.type == T::MouseDown ? WM_BUTTON1DOWN
                   : ev.type == T::MouseUp ? WM_BUTTON1UP
                                           : WM_MOUSEMOVE;
      Post(target, msg, MPFROM2SHORT(static_cast<SHORT>(px), static_cast<SHORT>(py)), 0);
      return;
    }
    case T::Key: {
      // Without a focus window the key goes to the active top-level, and a frame passes it on to
      // its client.
      HWND target = Find(focus_) ? focus_ : active_;
      Window* w = Find(target);
      if (!w) return;
      if (IsClass(*w, WC_FRAME))
        if (HWND client = WinWindowFromID(target, FID_CLIENT)) target = client;
      if (!IsInputEnabled(target)) return;
      USHORT flags = ev.flags & (KC_SHIFT | KC_CTRL | KC_ALT);
      if (ev.ch && !ev.up) flags |= KC_CHAR;
      if (ev.vk) flags |= KC_VIRTUALKEY;
      if (ev.scan) flags |= KC_SCANCODE;
      if (ev.up) flags |= KC_KEYUP;
      // Flags in the low 16 bits, then a repeat count of 1, then the scan code in the top byte:
      // scan 0x1E gives 0x1E01 in the upper half.
      MPARAM mp1 = static_cast<MPARAM>(flags | (1u << 16) | (static_cast<ULONG>(ev.scan) << 24));
      MPARAM mp2 = MPFROM2SHORT(ev.ch, ev.vk);
      if (Window* t = TopLevelOf(target)) {
        HWND menu = WinWindowFromID(t->hwnd, FID_MENU);
        // The menu sees each key first, and a nonzero answer uses it up. Its procedure may have
        // closed the target, hence the check before posting.
        if (menu && Send(menu, WM_TRANSLATEKEY, mp1, mp2)) return;
      }
      if (Find(target)) Post(target, WM_CHAR, mp1, mp2);
      return;
    }
    case T::CloseRequest:
      if (top) Post(top->hwnd, WM_CLOSE, 0, 0);
      return;
    case T::Resized:
    case T::Moved: {
      if (!top) return;
      host::Insets in = InsetsOf(*top);
      // The native window already has this geometry; the flag keeps SetPos from setting it again
      // through SyncNative.
      fromHost_ = true;
      if (ev.type == T::Resized)
        SetPos(top->hwnd, 0, 0, 0, ev.cx + in.left + in.right, ev.cy + in.top + in.bottom,
               SWP_SIZE);
      else
        SetPos(top->hwnd, 0, ev.x - in.left, ev.y - in.bottom, 0, 0, SWP_MOVE);
      fromHost_ = false;
      return;
    }
    case T::Maximized:
      if (top) top->maximized = true, top->minimized = false;
      return;
    case T::Minimized:
      if (top) top->minimized = true;
      return;
    case T::Restored:
      if (top) top->maximized = top->minimized = false;
      return;
    case T::Exposed:
      // The surface still holds the picture, so presenting it again is enough and no window has to
      // paint.
      if (top) top->dirty = true;
      return;
    case T::FocusIn:
      // Set even if the window is already active: this is what Next checks before it cancels a
      // menu.
      if (top) top->desktopFocus = true;
      if (top && active_ != top->hwnd) {
        fromHost_ = true;
        HWND remembered = top->lastFocus;
        if (remembered && Find(remembered) && IsDescendant(remembered, top->hwnd))
          SetFocus(remembered);
        else
          SetFocus(top->hwnd);
        fromHost_ = false;
      }
      return;
    case T::FocusOut:
      // Told once the host has nothing more pending: the focus often comes straight back (a
      // bare X server hands it to each window it maps).
      if (top) {
        top->desktopFocus = false;
        focusLost_ = top->hwnd;
      }
      return;
    case T::None:
      return;
  }
}

bool HasDesktopFocus(HWND hwndTop) {
  Window* w = Platform::Get().wm().Find(hwndTop);
  // A handle that is no longer valid counts as not having the focus.
  return w != nullptr && w->desktopFocus;
}

}  // namespace os2::win
