// Volumes and trees loaded into memory: a scan file's drive, and exact answers for the tests.
#include "loaded_kernel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "drive_numbers.h"
#include "kernel_common.h"

namespace os2::dos {

namespace {
using detail::ChDirPath;

struct Search {
  USHORT drive = 0;
  const LoadedKernel::Node* dir = nullptr;
  std::string pattern;
  USHORT mask = 0;
  std::size_t dots = 0;                    // dot entries handed out or passed
  const LoadedKernel::Node* at = nullptr;  // the child handed out or passed last; null: none yet
  unsigned cNext = 0;                      // DosFindNext calls on it so far
  detail::ExcludeTest exclude;
  const LoadedKernel::Node* given = nullptr;  // the entry handed out last; null: a dot, or none
};

struct Failure {
  LoadedKernel::Op op;
  unsigned at;  // the count of op at which it strikes
  USHORT rc;
};
}  // namespace

namespace {
using Node = LoadedKernel::Node;

// How a node's allocation is had: from room of its own (in units of 512 or in bytes), or from its
// length (the same, none, or the length rounded up to a whole block of 512 bytes to 8 KiB).
enum Sized : unsigned { kUnits, kBytes, kSame, kNone, kUp512, kUp1K, kUp4K, kUp8K };
constexpr ULONGLONG kBlockOf[] = {0, 0, 0, 0, 512, 1024, 4096, 8192};

// The room after a node, in this order: a directory's next sibling's and last child's numbers,
// the allocation (when the length does not give it), the date (when known); then the name.
constexpr std::size_t kSlot = 4;
constexpr std::size_t kNextAt = sizeof(Node), kLastAt = sizeof(Node) + kSlot;
std::size_t AllocAt(const Node& n) { return sizeof(Node) + 2 * kSlot * n.holds; }
std::size_t TimeAt(const Node& n) { return AllocAt(n) + kSlot * (n.sized <= kBytes); }
std::size_t NameAt(const Node& n) { return TimeAt(n) + kSlot * n.dated; }
std::uint32_t Slot(const Node& n, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, reinterpret_cast<const std::byte*>(&n) + at, sizeof v);
  return v;
}
void SetSlot(Node& n, std::size_t at, std::uint32_t v) {
  std::memcpy(reinterpret_cast<std::byte*>(&n) + at, &v, sizeof v);
}

// How the allocation follows from the length; kUnits where it does not.
Sized SizedBy(ULONGLONG alloc, ULONGLONG length) {
  if (alloc == length) return kSame;
  if (alloc == 0) return kNone;
  for (unsigned s = kUp512; s <= kUp8K; s++)
    if ((length + kBlockOf[s] - 1) / kBlockOf[s] * kBlockOf[s] == alloc) return Sized(s);
  return kUnits;
}

// Nodes and names lie on 4-byte bounds in blocks of at most 2^16 such units, so a node's number
// is its block's (16 bits, 0 for none) and its unit's in the block. Blocks are numbered
// process-wide, so that a node finds its siblings without its kernel.
constexpr std::size_t kUnit = 4;
constexpr std::size_t kMostBlock = kUnit << 16;
constexpr std::size_t kBlockNumbers = std::size_t(1) << 16;

struct BlockNumbers {
  std::mutex m;
  std::byte* base[kBlockNumbers] = {};  // by number; 0 is never one
  std::uint16_t freed[kBlockNumbers] = {};
  std::size_t cFreed = 0;
  std::size_t cUsed = 1;

  std::uint16_t Take(std::byte* p) {
    std::lock_guard<std::mutex> lock(m);
    std::uint16_t n;
    if (cFreed)
      n = freed[--cFreed];
    else if (cUsed < kBlockNumbers)
      n = static_cast<std::uint16_t>(cUsed++);
    else
      throw std::bad_alloc();  // 16 GiB of nodes
    base[n] = p;
    return n;
  }
  void Give(std::uint16_t n) {
    std::lock_guard<std::mutex> lock(m);
    base[n] = nullptr;
    freed[cFreed++] = n;
  }
};
constinit BlockNumbers gBlocks;

// A drive's nodes, each with its name after it: a million entries cost no allocation each and
// no pointer to a name, and a drive that goes frees them at once.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (auto& b : blocks_) gBlocks.Give(b.number);
  }

  // A node with room bytes after it, then its name.
  std::pair<Node*, std::uint32_t> NewNode(std::string_view name, std::size_t room) {
    const std::size_t head = name.size() < kLong ? 1 : 5;
    const std::size_t at = sizeof(Node) + room;
    const std::size_t size = (at + head + name.size() + kUnit - 1) & ~(kUnit - 1);
    auto [block, number] = Take(size);
    Node* n = new (block) Node;
    auto* p = reinterpret_cast<unsigned char*>(block) + at;
    std::memset(block + sizeof(Node), 0, room);
    if (head == 1) {
      *p++ = static_cast<unsigned char>(name.size());
    } else {
      *p++ = kLong;
      const auto len = static_cast<std::uint32_t>(name.size());
      std::memcpy(p, &len, sizeof len);
      p += sizeof len;
    }
    if (!name.empty()) std::memcpy(p, name.data(), name.size());
    return {n, number};
  }

  // The node made right after n, if there is one there.
  static Node* After(const Node& n) {
    const auto* p = reinterpret_cast<const unsigned char*>(&n) + NameAt(n);
    std::size_t len = *p;
    if (len == kLong) {
      std::uint32_t l;
      std::memcpy(&l, p + 1, sizeof l);
      len = std::size_t(l) + 4;
    }
    const std::size_t size = (NameAt(n) + 1 + len + kUnit - 1) & ~(kUnit - 1);
    return reinterpret_cast<Node*>(const_cast<std::byte*>(reinterpret_cast<const std::byte*>(&n)) +
                                   size);
  }

  // The number of a node of this store.
  std::uint32_t NumberOf(const Node* n) const {
    const auto* p = reinterpret_cast<const std::byte*>(n);
    auto it = std::prev(byBase_.upper_bound(p));
    return it->second | std::uint32_t((p - it->first) / kUnit);
  }

  static std::string_view NameOf(const Node& n) {
    const auto* p = reinterpret_cast<const unsigned char*>(&n) + NameAt(n);
    std::size_t len = *p++;
    if (len == kLong) {
      std::uint32_t l;
      std::memcpy(&l, p, sizeof l);
      p += sizeof l;
      len = l;
    }
    return {reinterpret_cast<const char*>(p), len};
  }

 private:
  static constexpr unsigned char kLong = 255;  // the length follows in four bytes

  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    std::uint16_t number;
  };

  std::pair<std::byte*, std::uint32_t> Take(std::size_t size) {
    if (size > kMostBlock / 4) {
      // A block of its own, first, so the last one keeps filling; its node is at its start.
      auto bytes = std::make_unique_for_overwrite<std::byte[]>(size);
      std::byte* p = bytes.get();
      const std::uint16_t number = gBlocks.Take(p);
      blocks_.insert(blocks_.begin(), Block{std::move(bytes), number});
      byBase_[p] = std::uint32_t(number) << 16;
      return {p, std::uint32_t(number) << 16};
    }
    if (left_ < size) {
      // Small drives stay small; large ones reach blocks of 256 KiB.
      cbBlock_ = std::max(std::min(cbBlock_ * 2, kMostBlock), size);
      auto bytes = std::make_unique_for_overwrite<std::byte[]>(cbBlock_);
      at_ = bytes.get();
      const std::uint16_t number = gBlocks.Take(at_);
      blocks_.push_back(Block{std::move(bytes), number});
      byBase_[at_] = std::uint32_t(number) << 16;
      base_ = at_;
      number_ = number;
      left_ = cbBlock_;
    }
    std::byte* p = at_;
    at_ += size;
    left_ -= size;
    return {p, (std::uint32_t(number_) << 16) | std::uint32_t((p - base_) / kUnit)};
  }

  std::vector<Block> blocks_;
  std::map<const std::byte*, std::uint32_t> byBase_;  // each block's first number, by its start
  std::byte* base_ = nullptr;                         // the block being filled
  std::byte* at_ = nullptr;
  std::uint16_t number_ = 0;
  std::size_t left_ = 0, cbBlock_ = 256;
};

// What does not fit a node's 32-bit fields.
struct Wide {
  ULONGLONG alloc = 0, length = 0;
  LONGLONG time = 0;
};
}  // namespace

namespace {
// A node by its number; 0 is none.
Node* At(std::uint32_t i) {
  if (!i) return nullptr;
  return reinterpret_cast<Node*>(gBlocks.base[i >> 16] + (i & 0xffff) * kUnit);
}
}  // namespace

std::string_view Node::name() const { return Arena::NameOf(*this); }

struct LoadedKernel::Impl {
  struct DriveState {
    Volume volume;
    Arena arena;
    Node* root = Impl::Make(arena, {}, true, true, 0, 0, 0).first;
    std::unordered_map<const Node*, Wide> wide;  // by the nodes whose figures are aside
    // A far file's next sibling, a far directory's first child, by number.
    std::unordered_map<const Node*, std::uint32_t> aside;
    bool inMap = true;
    std::vector<Node*> cwd;              // from the root's first child down; empty at the root
    std::string path;                    // cwd in the \A\B form; empty at the root
    std::unordered_set<ULONGLONG> seen;  // files of several links met in this scan
    std::optional<FSSPACE> space;        // as the last level 1 query gave it
    std::vector<std::string> tags;       // the texts of tags 1, 2, ...
  };
  std::map<USHORT, DriveState> drives;
  USHORT current = kDriveC;
  USHORT mapRc = 0;
  std::array<unsigned, 8> calls{};
  std::vector<Failure> failures;
  detail::HandleTable<Search> searches;
  unsigned long long cListed = 0, cEntries = 0;  // since the drive was selected
  ULONGLONG idLastFile = 0;
  std::unordered_map<const Node*, ULONGLONG> idFiles;  // files of more than one link only
  std::unordered_map<ULONGLONG, unsigned> cLinks;      // by idFiles
  std::unordered_map<const Node*, Faults> faults;
  // The entry the call before handed out, as the Linux kernel keeps it: a walk enters what it
  // has just listed by its name exactly, even one holding a backslash, and finding it again
  // among 100,000 siblings would make the walk quadratic.
  const Node* lastDir = nullptr;
  const Node* lastChild = nullptr;

  // Counts the call and returns the injected code, if one strikes now. Any call ends the moment
  // right after a listing handed out a directory.
  USHORT Enter(Op op) {
    lastDir = nullptr;
    ++calls[static_cast<int>(Op::Any)];
    ++calls[static_cast<int>(op)];
    for (auto it = failures.begin(); it != failures.end(); ++it) {
      if ((it->op == Op::Any || it->op == op) && calls[static_cast<int>(it->op)] == it->at) {
        USHORT rc = it->rc;
        failures.erase(it);
        return rc;
      }
    }
    return NO_ERROR;
  }

  DriveState* Find(USHORT drive) {
    if (drive == 0) drive = current;
    auto it = drives.find(drive);
    return it == drives.end() ? nullptr : &it->second;
  }

  // Searches of a drive that is replaced or removed lose their directory, and what was kept
  // aside for its nodes goes.
  void Forget(USHORT drive) {
    searches.ForEachOpen([&](Search& s) {
      if (s.drive == drive) s.dir = nullptr;
    });
    lastDir = nullptr;
    if (!drives.count(drive)) return;
    std::erase_if(idFiles, [&](const auto& kv) { return kv.first->drive == drive; });
    std::erase_if(faults, [&](const auto& kv) { return kv.first->drive == drive; });
  }

  const Faults* FaultsOf(const Node& n) const {
    if (!n.faulty) return nullptr;
    return &faults.at(&n);
  }
  USHORT RcEnter(const Node& n) const {
    const Faults* f = FaultsOf(n);
    return f ? f->rcEnter : NO_ERROR;
  }

  // A node with the room its figures need, or (roomy) room for any.
  static std::pair<Node*, std::uint32_t> Make(Arena& a, std::string_view name, bool dir, bool roomy,
                                              ULONGLONG alloc, ULONGLONG length, LONGLONG time) {
    const Sized sized = roomy ? kUnits : SizedBy(alloc, length);
    const bool dated = roomy || time != 0;
    auto [n, number] = a.NewNode(name, kSlot * (2 * dir + (sized <= kBytes) + dated));
    n->holds = dir;
    n->sized = sized;
    n->dated = dated;
    return {n, number};
  }

  Node& Add(Node& parent, std::string_view name, bool dir, bool roomy, ULONGLONG alloc,
            ULONGLONG length, LONGLONG time) {
    if (name.size() >= (std::size_t(1) << 24)) throw std::length_error("name too long");
    if (!parent.holds) throw std::invalid_argument("not made as a directory");
    auto [n, number] = Make(drives.at(parent.drive).arena, name, dir, roomy, alloc, length, time);
    n->drive = parent.drive;
    Set(*n, alloc, length, time);
    Append(parent, *n, number);
    return *n;
  }

  Node* First(const Node& d) const {
    if (!d.holds || !Slot(d, kLastAt)) return nullptr;
    return d.far ? At(drives.at(d.drive).aside.at(&d)) : Arena::After(d);
  }
  Node* After(const Node& d, const Node* c) const {
    if (!d.holds) return nullptr;
    const std::uint32_t l = Slot(d, kLastAt);
    if (!l || c == At(l)) return nullptr;
    if (c->holds) return At(Slot(*c, kNextAt));
    return c->far ? At(drives.at(c->drive).aside.at(c)) : Arena::After(*c);
  }
  // Makes to (numbered i) follow from: as from's next sibling, or as its first child.
  void Link(Node& from, bool first, Node& to, std::uint32_t i) {
    if (!first && from.holds) {
      SetSlot(from, kNextAt, i);
      return;
    }
    auto& aside = drives.at(from.drive).aside;
    if (Arena::After(from) == &to) {
      if (from.far) aside.erase(&from);
      from.far = 0;
    } else {
      from.far = 1;
      aside[&from] = i;
    }
  }
  // Puts c (numbered i) last among d's children.
  void Append(Node& d, Node& c, std::uint32_t i) {
    if (const std::uint32_t l = Slot(d, kLastAt))
      Link(*At(l), false, c, i);
    else
      Link(d, true, c, i);
    SetSlot(d, kLastAt, i);
  }

  ULONGLONG AllocOf(const Node& n) const {
    if (n.wide) return drives.at(n.drive).wide.at(&n).alloc;
    switch (n.sized) {
      case kUnits:
        return ULONGLONG(Slot(n, AllocAt(n))) * 512;
      case kBytes:
        return Slot(n, AllocAt(n));
      case kSame:
        return n.length;
      case kNone:
        return 0;
      default:
        return (ULONGLONG(n.length) + kBlockOf[n.sized] - 1) / kBlockOf[n.sized] *
               kBlockOf[n.sized];
    }
  }
  ULONGLONG LengthOf(const Node& n) const {
    return n.wide ? drives.at(n.drive).wide.at(&n).length : n.length;
  }
  LONGLONG TimeOf(const Node& n) const {
    if (n.wide) return drives.at(n.drive).wide.at(&n).time;
    return n.dated ? LONGLONG(Slot(n, TimeAt(n))) : 0;
  }
  // Lengths up to 4 GiB and dates from 1970 to 2106 fit a node that has room for them (a date
  // of 0 needs none), and so do allocations its length gives or, with room for one, up to 2 TiB
  // in units of 512 or 4 GiB in bytes; anything else puts all three aside.
  void Set(Node& n, ULONGLONG alloc, ULONGLONG length, LONGLONG time) {
    constexpr ULONGLONG kMost = 0xffffffffu;
    if (!n.wide && length <= kMost && time >= 0 && ULONGLONG(time) <= kMost &&
        (n.dated || time == 0)) {
      bool fits = true;
      if (n.sized <= kBytes) {
        const bool units = alloc % 512 == 0 && alloc / 512 <= kMost;
        fits = units || alloc <= kMost;
        if (fits) {
          n.sized = units ? kUnits : kBytes;
          SetSlot(n, AllocAt(n), static_cast<std::uint32_t>(units ? alloc / 512 : alloc));
        }
      } else if (const Sized by = SizedBy(alloc, length); by <= kBytes) {
        fits = false;
      } else {
        n.sized = by;
      }
      if (fits) {
        n.length = static_cast<std::uint32_t>(length);
        if (n.dated) SetSlot(n, TimeAt(n), static_cast<std::uint32_t>(time));
        return;
      }
    }
    n.wide = true;
    drives.at(n.drive).wide[&n] = Wide{alloc, length, time};
  }

  Node* DirNamed(const Node& at, std::string_view name) const {
    for (Node* c = First(at); c; c = After(at, c))
      if ((c->attr & FILE_DIRECTORY) && c->name() == name) return c;
    return nullptr;
  }

  static void PathOf(DriveState& d) {
    d.path.clear();
    for (const Node* n : d.cwd) {
      d.path += '\\';
      d.path += n->name();
    }
  }

  const Node* CurrentNode(const DriveState& d) const {
    return d.cwd.empty() ? d.root : d.cwd.back();
  }

  // Fills the record with the search's next admitted entry.
  USHORT Next(Search& s, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
    *pcSearch = 0;
    if (!s.dir) return ERROR_INVALID_DRIVE;
    const std::size_t dots = s.dir->dotEntries ? 2 : 0;
    for (;;) {
      const bool dot = s.dots < dots;
      const Node* child = dot ? nullptr : s.at ? After(*s.dir, s.at) : First(*s.dir);
      if (!dot && !child) break;
      const std::size_t i = s.dots;
      auto pass = [&] {
        if (dot)
          ++s.dots;
        else
          s.at = child;
      };
      const char* name;
      std::size_t len;
      USHORT attr;
      ULONGLONG alloc = 0, given = 0;
      bool linked = false;
      ULONGLONG idFile = 0;
      ULONG cLinksOf = 1;
      LONGLONG tLastWrite = 0;
      if (dot) {
        name = i == 0 ? "." : "..";
        len = i + 1;
        attr = FILE_DIRECTORY;
        // No listing names a root: its own figures come with its ".".
        if (i == 0 && s.dir == drives.at(s.drive).root) {
          alloc = LengthOf(*s.dir);
          given = AllocOf(*s.dir);
          tLastWrite = TimeOf(*s.dir);
        }
      } else {
        const Node& n = *child;
        const std::string_view nm = n.name();
        name = nm.data();
        len = nm.size();
        attr = n.attr;
        alloc = LengthOf(n);
        given = AllocOf(n);
        tLastWrite = TimeOf(n);
        // No file's contents are held, so no cache tag can be read here.
        if (s.exclude.Excludes(n.name())) {
          attr = (attr & (FILE_DIRECTORY | FILE_HIDDEN)) | FILE_EXCLUDED;
          alloc = given = 0;
        }
        if (attr & FILE_EXCLUDED) tLastWrite = 0;
        if (!(attr & FILE_EXCLUDED) && n.linked && !(attr & FILE_DIRECTORY)) {
          idFile = idFiles.at(&n);
          cLinksOf = cLinks.at(idFile);
          linked = !(s.mask & FILE_EACHLINK);
          if (linked && drives.at(s.drive).seen.count(idFile)) given = alloc = 0;
        }
      }
      if (!detail::MaskAdmits(s.mask, attr) ||
          (!detail::MatchesAll(s.pattern) &&
           !detail::PatternMatches(s.pattern, std::string_view(name, len)))) {
        pass();
        continue;
      }
      USHORT rc =
          detail::WriteFindBuf(pfb, cb, attr, alloc, given, name, len, cLinksOf, tLastWrite);
      if (rc != NO_ERROR) return rc;  // the entry stays next, for a larger record
      if (linked) drives.at(s.drive).seen.insert(idFile);
      s.given = child;
      if (!dot) {
        lastDir = s.dir;
        lastChild = child;
      }
      pass();
      *pcSearch = 1;
      return NO_ERROR;
    }
    return ERROR_NO_MORE_FILES;
  }
};

LoadedKernel::Node* LoadedKernel::First(const Node& dir) const { return impl_->First(dir); }

LoadedKernel::Node* LoadedKernel::After(const Node& dir, const Node* c) const {
  return impl_->After(dir, c);
}

LoadedKernel::Node* LoadedKernel::Child(const Node& dir, std::size_t i) const {
  Node* c = First(dir);
  while (c && i--) c = After(dir, c);
  return c;
}

std::size_t LoadedKernel::ChildCount(const Node& dir) const {
  std::size_t n = 0;
  for (const Node* c = First(dir); c; c = After(dir, c)) ++n;
  return n;
}

void LoadedKernel::RemoveChildren(Node& dir, const std::function<bool(const Node&)>& pred) {
  std::vector<Node*> kept;
  for (Node* c = First(dir); c; c = After(dir, c))
    if (!pred(*c)) kept.push_back(c);
  if (!dir.holds) return;
  auto& d = impl_->drives.at(dir.drive);
  if (dir.far) d.aside.erase(&dir);
  dir.far = 0;
  SetSlot(dir, kLastAt, 0);
  for (Node* c : kept) impl_->Append(dir, *c, d.arena.NumberOf(c));
}

static_assert(sizeof(LoadedKernel::Node) == 8, "a scan file's hundred million nodes grow with it");
static_assert(((FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED |
                FILE_EXCLUDED) >>
               12) == 0,
              "a node's attributes hold every attribute an entry can have");

LoadedKernel::LoadedKernel() : impl_(std::make_unique<Impl>()) {}
LoadedKernel::~LoadedKernel() = default;

LoadedKernel::Volume& LoadedKernel::AddDrive(USHORT drive) {
  if (drive >= 32) throw std::out_of_range("AddDrive: a drive is numbered below 32");
  impl_->Forget(drive);
  impl_->drives.erase(drive);
  auto& d = impl_->drives[drive];
  d.root->attr = FILE_DIRECTORY;
  d.root->dotEntries = false;
  d.root->drive = drive;
  return d.volume;
}

LoadedKernel::Volume& LoadedKernel::Drive(USHORT drive) { return impl_->drives.at(drive).volume; }

void LoadedKernel::RemoveDrive(USHORT drive) {
  impl_->Forget(drive);
  impl_->drives.erase(drive);
}

void LoadedKernel::SetInMap(USHORT drive, bool inMap) { impl_->drives.at(drive).inMap = inMap; }

void LoadedKernel::SetDriveMapRc(USHORT rc) { impl_->mapRc = rc; }

LoadedKernel::Node& LoadedKernel::Root(USHORT drive) { return *impl_->drives.at(drive).root; }

namespace {
// A node keeps the attributes an entry can have, and none of the flags only a search takes.
USHORT Attributes(USHORT attr) {
  if (attr & ~0xfffu) throw std::invalid_argument("no such attribute");
  return attr;
}
}  // namespace

LoadedKernel::Node& LoadedKernel::AddDir(Node& parent, std::string_view name, USHORT attr) {
  const USHORT a = Attributes(attr);
  Node& n = impl_->Add(parent, name, true, true, 0, 0, 0);
  n.attr = a | FILE_DIRECTORY;
  return n;
}

LoadedKernel::Node& LoadedKernel::AddDir(Node& parent, std::string_view name, ULONGLONG cbAlloc,
                                         ULONGLONG cbLength, LONGLONG tLastWrite, USHORT attr) {
  const USHORT a = Attributes(attr);
  Node& n = impl_->Add(parent, name, true, false, cbAlloc, cbLength, tLastWrite);
  n.attr = a | FILE_DIRECTORY;
  return n;
}

LoadedKernel::Node& LoadedKernel::AddFile(Node& parent, std::string_view name, ULONGLONG cbAlloc,
                                          USHORT attr) {
  return AddFile(parent, name, cbAlloc, cbAlloc, 0, attr);
}

LoadedKernel::Node& LoadedKernel::AddFile(Node& parent, std::string_view name, ULONGLONG cbAlloc,
                                          ULONGLONG cbLength, LONGLONG tLastWrite, USHORT attr) {
  const USHORT a = Attributes(attr);
  Node& n = impl_->Add(parent, name, false, false, cbAlloc, cbLength, tLastWrite);
  n.attr = a & ~FILE_DIRECTORY;
  n.dotEntries = false;
  return n;
}

LoadedKernel::Node& LoadedKernel::AddLink(Node& parent, std::string_view name, Node& file) {
  if (file.attr & FILE_DIRECTORY) throw std::invalid_argument("AddLink: not a file");
  // A file's number is given at its second link: most files never have one.
  if (!file.linked) {
    impl_->idFiles[&file] = ++impl_->idLastFile;
    impl_->cLinks[impl_->idLastFile] = 1;
    file.linked = true;
  }
  const ULONGLONG idFile = impl_->idFiles.at(&file);
  Node& link = AddFile(parent, name, impl_->AllocOf(file), impl_->LengthOf(file),
                       impl_->TimeOf(file), static_cast<USHORT>(file.attr));
  link.tag = file.tag;
  link.linked = true;
  impl_->idFiles[&link] = idFile;
  ++impl_->cLinks[idFile];
  return link;
}

LoadedKernel::Faults& LoadedKernel::FaultsOf(Node& dir) {
  dir.faulty = true;
  return impl_->faults[&dir];
}

ULONGLONG LoadedKernel::AllocOf(const Node& n) const { return impl_->AllocOf(n); }
ULONGLONG LoadedKernel::LengthOf(const Node& n) const { return impl_->LengthOf(n); }
LONGLONG LoadedKernel::TimeOf(const Node& n) const { return impl_->TimeOf(n); }
void LoadedKernel::SetAlloc(Node& n, ULONGLONG cb) {
  impl_->Set(n, cb, impl_->LengthOf(n), impl_->TimeOf(n));
}
void LoadedKernel::SetLength(Node& n, ULONGLONG cb) {
  impl_->Set(n, impl_->AllocOf(n), cb, impl_->TimeOf(n));
}
void LoadedKernel::SetTime(Node& n, LONGLONG t) {
  impl_->Set(n, impl_->AllocOf(n), impl_->LengthOf(n), t);
}
void LoadedKernel::SetFigures(Node& n, ULONGLONG cbAlloc, ULONGLONG cbLength, LONGLONG t) {
  impl_->Set(n, cbAlloc, cbLength, t);
}

unsigned LoadedKernel::Tag(USHORT drive, std::string_view text) {
  if (text.empty()) return 0;
  std::vector<std::string>& tags = impl_->drives.at(drive).tags;
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (tags[i] == text) return static_cast<unsigned>(i + 1);
  if (tags.size() >= kMostTags) return 0;
  tags.emplace_back(text);
  return static_cast<unsigned>(tags.size());
}

void LoadedKernel::SetTag(Node& n, unsigned tag) {
  if (tag > impl_->drives.at(n.drive).tags.size())
    throw std::out_of_range("SetTag: no such tag on the node's drive");
  n.tag = static_cast<USHORT>(tag & kMostTags);
}

std::string_view LoadedKernel::TagOf(const Node& n) const {
  if (n.tag == 0) return {};
  return impl_->drives.at(n.drive).tags.at(n.tag - 1u);
}

void LoadedKernel::FailCall(Op op, unsigned nth, USHORT rc) {
  if (nth == 0) return;
  impl_->failures.push_back({op, Calls(op) + nth, rc});
}

unsigned LoadedKernel::Calls(Op op) const { return impl_->calls[static_cast<int>(op)]; }

int LoadedKernel::OpenSearches() const { return impl_->searches.OpenCount(); }

USHORT LoadedKernel::CurrentDrive() const { return impl_->current; }

std::string LoadedKernel::CurrentDir(USHORT drive) const {
  auto it = impl_->drives.find(drive == 0 ? impl_->current : drive);
  if (it == impl_->drives.end() || it->second.cwd.empty()) return "\\";
  return it->second.path;
}

USHORT LoadedKernel::QCurDisk(PUSHORT pusDrive, PULONG pulMap) {
  if (USHORT rc = impl_->Enter(Op::QCurDisk)) return rc;
  if (!pusDrive || !pulMap) return ERROR_INVALID_PARAMETER;
  ULONG map = 0;
  for (auto& [n, d] : impl_->drives)
    if (d.inMap && IsDriveNumber(n)) map |= 1UL << (n - 1);
  *pulMap = map;
  *pusDrive = impl_->current;
  return impl_->mapRc;
}

USHORT LoadedKernel::QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) {
  if (USHORT rc = impl_->Enter(Op::QFSInfo)) return rc;
  auto* d = impl_->Find(drive);
  if (!d) return ERROR_INVALID_DRIVE;
  if (!pb) return ERROR_INVALID_PARAMETER;
  const Volume& v = d->volume;
  switch (level) {
    case FSIL_ALLOC:
      if (v.rcAlloc) return v.rcAlloc;
      d->space = FSSPACE{(ULONGLONG)v.cSectorUnit * v.cbSector, v.cUnit,
                         v.cUnitAvail + v.cUnitReserved, v.cUnitAvail};
      return detail::WriteAlloc(pb, cb, v.idFileSystem, v.cSectorUnit, v.cUnit, v.cUnitAvail,
                                v.cbSector);
    case FSIL_VOLSER:
      if (v.rcLabel) return v.rcLabel;
      return detail::WriteLabel(pb, cb, v.label);
    case FSIL_ROOT:
      return detail::WriteRoot(pb, cb, v.named, v.root, v.device, v.fsType);
    case FSIL_SPACE:
      if (!d->space) return ERROR_NOT_READY;
      return detail::WriteSpace(pb, cb, *d->space);
    default:
      return ERROR_INVALID_LEVEL;
  }
}

USHORT LoadedKernel::SelectDisk(USHORT drive) {
  if (USHORT rc = impl_->Enter(Op::SelectDisk)) return rc;
  if (!IsDriveNumber(drive) || !impl_->drives.count(drive)) return ERROR_INVALID_DRIVE;
  impl_->current = drive;
  impl_->cListed = impl_->cEntries = 0;
  return NO_ERROR;
}

USHORT LoadedKernel::ChDir(PCSZ path) {
  const Node* listedDir = impl_->lastDir;
  const Node* listedChild = impl_->lastChild;
  if (USHORT rc = impl_->Enter(Op::ChDir)) return rc;
  if (!path) return ERROR_INVALID_PARAMETER;
  if (auto* cur = impl_->Find(0)) {
    Node* at = cur->cwd.empty() ? cur->root : cur->cwd.back();
    if (listedDir == at && listedChild) {
      Node* c = const_cast<Node*>(listedChild);
      if ((c->attr & FILE_DIRECTORY) && c->name() == path) {
        if (USHORT rc = impl_->RcEnter(*c)) return rc;
        cur->cwd.push_back(c);
        cur->path += '\\';
        cur->path += c->name();
        return NO_ERROR;
      }
    }
    // The way back up of a walk, without a copy of a path that may be 100,000 levels deep.
    if (std::strcmp(path, "..") == 0) {
      if (cur->cwd.empty()) return ERROR_PATH_NOT_FOUND;
      cur->path.resize(cur->path.size() - cur->cwd.back()->name().size() - 1);
      cur->cwd.pop_back();
      return NO_ERROR;
    }
  }
  ChDirPath p;
  if (!detail::ParseChDir(path, p)) return ERROR_PATH_NOT_FOUND;
  auto* d = impl_->Find(p.drive);
  if (!d) return ERROR_INVALID_DRIVE;
  // Names only, below the current directory: walked in place and undone if one fails, so a
  // walk 100,000 levels deep costs no copy of its path per step.
  if (!p.rooted && std::find(p.parts.begin(), p.parts.end(), "..") == p.parts.end()) {
    const std::size_t depth = d->cwd.size(), cchPath = d->path.size();
    for (std::string_view part : p.parts) {
      Node* at = d->cwd.empty() ? d->root : d->cwd.back();
      Node* it = impl_->DirNamed(*at, part);
      USHORT rc = !it ? ERROR_PATH_NOT_FOUND : impl_->RcEnter(*it);
      if (rc != NO_ERROR) {
        d->cwd.resize(depth);
        d->path.resize(cchPath);
        return rc;
      }
      d->cwd.push_back(it);
      d->path += '\\';
      d->path += part;
    }
    return NO_ERROR;
  }
  // Worked on a copy, so a path that fails half way changes nothing.
  std::vector<Node*> cwd = p.rooted ? std::vector<Node*>{} : d->cwd;
  for (std::string_view part : p.parts) {
    if (part == "..") {
      if (cwd.empty()) return ERROR_PATH_NOT_FOUND;
      cwd.pop_back();
      continue;
    }
    Node* at = cwd.empty() ? d->root : cwd.back();
    Node* it = impl_->DirNamed(*at, part);
    if (!it) return ERROR_PATH_NOT_FOUND;
    if (USHORT rc = impl_->RcEnter(*it)) return rc;
    cwd.push_back(it);
  }
  d->cwd = std::move(cwd);
  Impl::PathOf(*d);
  return NO_ERROR;
}

USHORT LoadedKernel::FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                               PUSHORT pcSearch) {
  if (USHORT rc = impl_->Enter(Op::FindFirst)) return rc;
  if (!pattern || !phdir || !pfb || !pcSearch) return ERROR_INVALID_PARAMETER;
  ++impl_->cListed;
  if (!Report()) return ERROR_INTERRUPT;
  std::string_view pat(pattern);
  if (pat.empty()) return ERROR_FILE_NOT_FOUND;
  // Listings are of the current directory alone.
  if (pat.find_first_of("\\/:") != std::string_view::npos) return ERROR_PATH_NOT_FOUND;
  auto* d = impl_->Find(0);
  if (!d) return ERROR_INVALID_DRIVE;
  const Node* dir = impl_->CurrentNode(*d);
  if (const Faults* f = impl_->FaultsOf(*dir); f && f->rcList) return f->rcList;
  HDIR h = *phdir;
  if (h != HDIR_CREATE && h != HDIR_SYSTEM && !impl_->searches.Find(h)) return ERROR_INVALID_HANDLE;
  if (h != HDIR_CREATE) impl_->searches.Close(h);
  h = impl_->searches.Open(h == HDIR_CREATE ? HDIR_CREATE : h);
  if (h == 0) return ERROR_NO_MORE_SEARCH_HANDLES;
  Search& s = *impl_->searches.Find(h);
  s = Search{impl_->current, dir, std::string(pat), attr, 0, nullptr, 0, {}, nullptr};
  if (detail::ExcludeView v;
      Exclusions().Any() && (v = Exclusions().ViewOf(impl_->current)).Any()) {
    std::string host = d->volume.root.empty() ? "/" : d->volume.root;
    for (const Node* n : d->cwd) {
      if (host.back() != '/') host += '/';
      host += n->name();
    }
    s.exclude = detail::ExcludeTest(std::move(v), d->path, std::move(host));
  }
  *phdir = h;
  // A listing of the root begins a scan of the drive: its files of several links count anew.
  if (dir == d->root && !(attr & FILE_EACHLINK)) d->seen.clear();
  return impl_->Next(s, pfb, cb, pcSearch);
}

USHORT LoadedKernel::FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
  if (USHORT rc = impl_->Enter(Op::FindNext)) return rc;
  if (!pfb || !pcSearch) return ERROR_INVALID_PARAMETER;
  Search* s = impl_->searches.Find(hdir);
  if (!s) return ERROR_INVALID_HANDLE;
  ++impl_->cEntries;
  if (!Report()) return ERROR_INTERRUPT;
  ++s->cNext;
  if (const Faults* f = s->dir ? impl_->FaultsOf(*s->dir) : nullptr;
      f && f->failNextAt == s->cNext && f->rcNext) {
    *pcSearch = 0;
    return f->rcNext;
  }
  return impl_->Next(*s, pfb, cb, pcSearch);
}

USHORT LoadedKernel::FindNote(HDIR hdir, PSZ pszNote, USHORT cbNote) {
  if (!pszNote || cbNote == 0) return ERROR_INVALID_PARAMETER;
  *pszNote = '\0';
  const Search* s = impl_->searches.Find(hdir);
  if (!s) return ERROR_INVALID_HANDLE;
  // A drive replaced since leaves its searches without their entries.
  if (!s->dir || !s->given) return NO_ERROR;
  std::string_view note = TagOf(*s->given);
  if (note.size() >= cbNote) return ERROR_BUFFER_OVERFLOW;
  if (!note.empty()) std::memcpy(pszNote, note.data(), note.size());
  pszNote[note.size()] = '\0';
  return NO_ERROR;
}

bool LoadedKernel::Report() {
  ScanProgress p;
  p.drive = impl_->current;
  p.listings = impl_->cListed;
  p.entries = impl_->cEntries;
  if (const auto* d = impl_->Find(0)) p.path = d->path;
  return ReportProgress(p);
}

USHORT LoadedKernel::FindClose(HDIR hdir) {
  if (USHORT rc = impl_->Enter(Op::FindClose)) return rc;
  if (!impl_->searches.Find(hdir)) return ERROR_INVALID_HANDLE;
  impl_->searches.Close(hdir);
  return NO_ERROR;
}

}  // namespace os2::dos
