// ncdu's binary export: the signature, then blocks framed by a 32-bit type and length at both
// ends; data blocks (a number, then one zstd frame of CBOR items) and a last index block that
// gives each data block's place and the root item. Items name their parent's previous entry and
// a directory its last, so the tree is walked from the root by the index, a few blocks held.
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../doscalls/linux_cores.h"
#include "reports.h"

namespace os2::scanfile {

namespace {

constexpr std::size_t kMostRaw = 1 << 24;  // an item reference holds 24 bits of place
constexpr std::size_t kCached = 16;
constexpr std::size_t kKept = 4096;  // entries of a listing kept as read

uint32_t Be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint64_t Be64(const unsigned char* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }

// A read that fails says why and at which byte, for the caller to tell.
bool ReadAt(int fd, unsigned char* p, std::size_t n, uint64_t at, std::string& what,
            uint64_t& where) {
  while (n) {
    ssize_t r = pread(fd, p, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || r == 0) {
      what = r < 0 ? std::string("read failed: ") + std::strerror(errno) : "the file ends early";
      where = at;
      return false;
    }
    p += r;
    n -= static_cast<std::size_t>(r);
    at += static_cast<uint64_t>(r);
  }
  return true;
}

struct Place {
  uint64_t offset, len;
};

// One data block's decompressed bytes, or why it has none.
struct Slot {
  uint32_t number = UINT32_MAX;
  bool busy = false;  // being decompressed: its bytes belong to whoever does it
  uint64_t used = 0;
  std::unique_ptr<unsigned char[]> data;  // not cleared first: every byte kept is written
  std::size_t size = 0, cap = 0;
  std::string what;  // not empty: the block is bad, at that byte
  uint64_t at = 0;
};

// Decompresses one block at a time into a slot; one for each thread.
class Decoder {
 public:
  Decoder(int fd, uint64_t size, const std::vector<Place>& places)
      : fd_(fd), size_(size), places_(places) {}
  ~Decoder() {
    if (dctx_) ZSTD_freeDCtx(dctx_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void Decode(uint32_t number, Slot& s) {
    s.size = 0;
    s.what.clear();
    const Place p = places_[number];
    const std::string n = std::to_string(number);
    if (p.len < 12 || p.offset < 8 || p.offset + p.len > size_)
      return Bad(s, "the index places data block " + n + " outside the file", size_);
    block_.resize(p.len);
    if (!ReadAt(fd_, block_.data(), p.len, p.offset, s.what, s.at)) return;
    const uint32_t head = Be32(block_.data());
    if (head >> 28 != 0 || (head & 0x0FFFFFFF) != p.len || Be32(block_.data() + p.len - 4) != head)
      return Bad(s, "data block " + n + " is not framed as the index says", p.offset);
    if (Be32(block_.data() + 4) != number)
      return Bad(s, "the index points data block " + n + " at another", p.offset);
    if (!dctx_ && !(dctx_ = ZSTD_createDCtx())) return Bad(s, "out of memory", p.offset);
    ZSTD_DCtx_reset(dctx_, ZSTD_reset_session_only);
    ZSTD_inBuffer in{block_.data() + 8, p.len - 12, 0};
    // The size the frame says it holds is room enough at once; a byte over lets it end there.
    const unsigned long long said = ZSTD_getFrameContentSize(in.src, in.size);
    std::size_t step = said < kMostRaw ? static_cast<std::size_t>(said) + 1 : 64 << 10;
    std::size_t rc = 1;
    while (rc != 0) {
      if (s.size >= kMostRaw) return Bad(s, "data block " + n + " holds 16 MiB or more", p.offset);
      const std::size_t room = std::min(kMostRaw, s.size + step);
      step = 64 << 10;
      if (room > s.cap) {
        auto more = std::make_unique_for_overwrite<unsigned char[]>(room);
        if (s.size) std::memcpy(more.get(), s.data.get(), s.size);
        s.data = std::move(more);
        s.cap = room;
      }
      ZSTD_outBuffer out{s.data.get() + s.size, room - s.size, 0};
      rc = ZSTD_decompressStream(dctx_, &out, &in);
      s.size += out.pos;
      if (ZSTD_isError(rc))
        return Bad(s, "data block " + n + ": zstd data corrupt: " + ZSTD_getErrorName(rc),
                   p.offset);
      if (rc != 0 && in.pos == in.size && out.pos < out.size)
        return Bad(s, "data block " + n + ": the zstd frame ends early", p.offset);
    }
  }

 private:
  static void Bad(Slot& s, std::string what, uint64_t at) {
    s.what = std::move(what);
    s.at = at;
    s.size = 0;
  }
  int fd_;
  uint64_t size_;
  const std::vector<Place>& places_;
  std::vector<unsigned char> block_;
  ZSTD_DCtx* dctx_ = nullptr;
};

// The data blocks decompressed, a few kept. The walk goes through the file block by block, up
// or down, so once it steps to a neighbour the next few that way are decompressed ahead on a
// helper thread; whatever it asks for that is not there it decompresses itself.
class Blocks {
 public:
  static constexpr std::size_t kSlots = 32, kAhead = 6;
  Blocks(int fd, uint64_t size, const std::vector<Place>& places)
      : places_(places), own_(fd, size, places), slots_(kSlots) {
    // One helper: each more was slower, its blocks' bytes cold in the cache of the core that
    // parses them, and the lock shared. A small file is read before a thread would start.
    const unsigned helpers = places.size() < 8 || dos::detail::UsableCores() < 2 ? 0 : 1;
    for (unsigned i = 0; i < helpers; ++i)
      helpers_.emplace_back([this, fd, size] { Help(fd, size); });
  }
  ~Blocks() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wanted_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  // Block number decompressed, or bad; its bytes stay until the next call.
  const Slot& Get(uint32_t number) {
    std::unique_lock<std::mutex> lock(m_);
    Slot* s;
    while ((s = Find(number)) && s->busy) {
      // Rather than wait for a helper, take on a block of those asked ahead.
      if (!TakeAhead(own_, lock)) done_.wait(lock);
    }
    if (!s) {
      s = Victim();  // never null: only helpers hold slots busy, fewer than there are slots
      Fill(own_, *s, number, lock);
    }
    s->used = ++clock_;
    pinned_ = s;
    if (!helpers_.empty() && last_ != UINT32_MAX && (number == last_ + 1 || number + 1 == last_)) {
      // Only blocks not yet there are asked for, and a helper woken for each: waking them for
      // nothing would have them take the lock the walk needs.
      ahead_.clear();
      const int64_t step = number > last_ ? 1 : -1;
      for (int64_t i = 1; i <= static_cast<int64_t>(kAhead); ++i) {
        const int64_t k = number + step * i;
        if (k < 0 || k >= static_cast<int64_t>(places_.size())) break;
        if (places_[k].len && !Find(static_cast<uint32_t>(k)))
          ahead_.push_back(static_cast<uint32_t>(k));
      }
      for (std::size_t i = 0; i < ahead_.size() && i < helpers_.size(); ++i) wanted_.notify_one();
    }
    last_ = number;
    return *s;
  }

 private:
  Slot* Find(uint32_t number) {
    for (Slot& s : slots_)
      if (s.number == number) return &s;
    return nullptr;
  }
  // The slot used longest ago that nobody is filling or reading.
  Slot* Victim() {
    Slot* v = nullptr;
    for (Slot& s : slots_)
      if (!s.busy && &s != pinned_ && (!v || s.used < v->used)) v = &s;
    return v;
  }
  // Decompresses number into s, the lock let go meanwhile.
  void Fill(Decoder& d, Slot& s, uint32_t number, std::unique_lock<std::mutex>& lock) {
    s.number = number;
    s.busy = true;
    lock.unlock();
    d.Decode(number, s);
    lock.lock();
    s.busy = false;
    s.used = ++clock_;
    done_.notify_all();
  }
  // Decompresses one of the blocks asked ahead; false when none is left to do.
  bool TakeAhead(Decoder& d, std::unique_lock<std::mutex>& lock) {
    while (!ahead_.empty()) {
      const uint32_t number = ahead_.front();
      ahead_.pop_front();
      if (Find(number)) continue;
      Slot* s = Victim();
      if (!s) return false;
      Fill(d, *s, number, lock);
      return true;
    }
    return false;
  }
  void Help(int fd, uint64_t size) {
    Decoder decoder(fd, size, places_);
    std::unique_lock<std::mutex> lock(m_);
    while (true) {
      wanted_.wait(lock, [this] { return stop_ || !ahead_.empty(); });
      if (stop_) return;
      TakeAhead(decoder, lock);
    }
  }

  const std::vector<Place>& places_;
  Decoder own_;
  std::vector<Slot> slots_;
  std::mutex m_;
  std::condition_variable wanted_, done_;
  std::deque<uint32_t> ahead_;
  Slot* pinned_ = nullptr;
  uint64_t clock_ = 0;
  uint32_t last_ = UINT32_MAX;
  bool stop_ = false;
  std::vector<std::thread> helpers_;
};

struct Item {
  int type = 0;
  // In the block's decompressed data, valid until another block is read; a kept entry's in
  // its listing's own store.
  std::string_view name;
  bool hasName = false, hasType = false;
  uint64_t asize = 0, dsize = 0, dev = 0, ino = 0, nlink = 0, mtime = 0;
  bool hasDev = false;
  int rderr = -1;  // -1 none, 0 in an entry below, 1 the listing itself
  bool hasPrev = false, hasSub = false;
  uint64_t prev = 0, sub = 0;
};

class Reader {
 public:
  Reader(int fd, Sink& sink, Facts& facts, Fault& fault)
      : fd_(fd), sink_(sink), facts_(facts), fault_(fault) {}

  bool Read() {
    facts_.format = "ncdu binary export";
    struct stat st;
    if (fstat(fd_, &st) != 0) return Fail(std::strerror(errno), 0, false);
    size_ = static_cast<uint64_t>(st.st_size);
    unsigned char b[8];
    if (!Pread(b, 8, 0) || std::memcmp(b, "\xbfncduEX1", 8) != 0)
      return Fail("not an ncdu binary export", 0);
    if (size_ < 8 + 16) return Fail("no index block at the end", size_);
    if (!Pread(b, 4, size_ - 4)) return false;
    uint32_t foot = Be32(b);
    uint64_t len = foot & 0x0FFFFFFF;
    if (foot >> 28 != 1 || len < 16 || len > size_ - 8 || (len - 16) % 8)
      return Fail("no index block at the end", size_ - 4);
    const uint64_t at = size_ - len;
    std::vector<unsigned char> index(len);
    if (!Pread(index.data(), len, at)) return false;
    if (Be32(index.data()) != foot) return Fail("the index block's two ends differ", at);
    const std::size_t n = (len - 16) / 8;
    blocks_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      uint64_t e = Be64(index.data() + 4 + 8 * i);
      blocks_[i] = {e >> 24, e & 0xFFFFFF};
      // Each item takes 3 bytes at the least: a bound on the items a sound file holds.
      if (blocks_[i].len) budget_ += kMostRaw / 3;
    }
    const uint64_t root = Be64(index.data() + 4 + 8 * n);
    store_ = std::make_unique<Blocks>(fd_, size_, blocks_);
    Item it;
    if (!Parse(root, it)) return false;
    if (it.type != 0) return Fail("the root item is not a directory", where_);
    facts_.root = it.name;
    if (!Emit(it, true)) return false;
    // A listing is linked from its last entry back: its references gathered, then given first
    // to last, as they were written. The entries met last on the way back, the first given,
    // are kept as read; a longer listing's others are read again when their turn comes.
    // The frames of levels left stay for the next levels entered, their storage kept.
    std::vector<Frame> frames(1);
    std::size_t depth = 1;
    if (!Chain(it, frames[0])) return false;
    while (depth > 0) {
      Frame& fr = frames[depth - 1];
      if (fr.refs.empty()) {
        --depth;
        if (!sink_.End()) return Fail(sink_.why(), where_);
        continue;
      }
      const uint64_t ref = fr.refs.back();
      fr.refs.pop_back();
      if (fr.refs.size() >= fr.itemsFrom && !fr.items.empty()) {
        it = fr.items.back();
        it.name = std::string_view(fr.names).substr(fr.nameAt.back(), it.name.size());
        fr.items.pop_back();
        fr.nameAt.pop_back();
        where_ = ref;
      } else if (!Parse(ref, it)) {
        return false;
      }
      if (it.type == 0) {
        if (depth >= kMostDepth)
          return Fail("directories nested deeper than " + std::to_string(kMostDepth) + " levels",
                      where_);
        if (!Emit(it, true)) return false;
        if (depth == frames.size()) frames.emplace_back();
        Frame& next = frames[depth++];
        next.refs.clear();
        next.items.clear();
        next.nameAt.clear();
        next.names.clear();
        next.itemsFrom = 0;
        if (!Chain(it, next)) return false;
      } else if (!Emit(it, false)) {
        return false;
      }
    }
    return true;
  }

 private:
  struct Frame {
    std::vector<uint64_t> refs;    // last entry first
    std::vector<Item> items;       // those of refs from itemsFrom on
    std::vector<uint32_t> nameAt;  // where each one's name is in names
    std::string names;
    std::size_t itemsFrom = 0;
  };

  // The references of dir's entries, last first, and the entries at their end.
  bool Chain(const Item& dir, Frame& fr) {
    bool has = dir.hasSub;
    uint64_t next = dir.sub;
    Item it;
    while (has) {
      if (budget_-- == 0) return Fail("items that refer to each other in a loop", where_);
      if (!Parse(next, it)) return false;
      if (fr.items.size() == kKept) {
        fr.items.clear();
        fr.nameAt.clear();
        fr.names.clear();
        fr.itemsFrom = fr.refs.size();
      }
      fr.nameAt.push_back(static_cast<uint32_t>(fr.names.size()));
      fr.names.append(it.name);
      fr.refs.push_back(next);
      has = it.hasPrev;
      next = it.prev;
      fr.items.push_back(it);
    }
    return true;
  }

  bool Fail(const std::string& what, uint64_t at, bool has = true) {
    if (fault_.what.empty()) fault_ = Fault{what, at, has};
    return false;
  }
  bool Pread(unsigned char* p, std::size_t n, uint64_t at) {
    std::string what;
    uint64_t where;
    return ReadAt(fd_, p, n, at, what, where) || Fail(what, where);
  }

  // The decompressed data of block number, or null with the fault told.
  const Slot* Block(uint32_t number) {
    if (number >= blocks_.size() || blocks_[number].len == 0) {
      Fail("an item in data block " + std::to_string(number) + ", which the index does not have",
           where_);
      return nullptr;
    }
    // Most items lie in the block of the one before: kept pinned, it is taken with no lock.
    if (!last_ || last_->number != number) last_ = &store_->Get(number);
    if (!last_->what.empty()) {
      Fail(last_->what, last_->at);
      return nullptr;
    }
    return last_;
  }

  // CBOR, just what items hold: unsigned and negative integers, byte and text strings, maps,
  // and simple values; anything else is passed by when it is a value of an unknown key.
  struct Cbor {
    const unsigned char* p;
    const unsigned char* end;
    [[gnu::always_inline]] bool Head(int& major, int& info, uint64_t& arg) {
      if (p >= end) return false;
      const unsigned b = *p++;
      major = static_cast<int>(b >> 5);
      info = static_cast<int>(b & 31);
      arg = info < 24 ? b & 31 : 0;
      // Every length spelled out: a loop over the argument's bytes was most of an item's time.
      switch (info) {
        case 24:
          if (end - p < 1) return false;
          arg = *p++;
          return true;
        case 25:
          if (end - p < 2) return false;
          arg = uint64_t(p[0]) << 8 | p[1];
          p += 2;
          return true;
        case 26:
          if (end - p < 4) return false;
          arg = Be32(p);
          p += 4;
          return true;
        case 27:
          if (end - p < 8) return false;
          arg = Be64(p);
          p += 8;
          return true;
        default:
          return info < 24 || info == 31;
      }
    }
    bool Skip(int depth) {
      int major, info;
      uint64_t arg;
      if (depth > 16 || !Head(major, info, arg)) return false;
      if (info == 31) {
        if (major < 2 || major == 6 || major == 7) return false;
        while (p < end && *p != 0xFF)
          if (!Skip(depth + 1)) return false;
        if (p >= end) return false;
        ++p;
        return true;
      }
      switch (major) {
        case 2:
        case 3:
          if (arg > static_cast<uint64_t>(end - p)) return false;
          p += arg;
          return true;
        case 4:
        case 5:
          for (uint64_t i = 0; i < arg * (major == 5 ? 2 : 1); ++i)
            if (!Skip(depth + 1)) return false;
          return true;
        case 6:
          return Skip(depth + 1);
        default:
          return true;
      }
    }
  };

  bool Parse(uint64_t ref, Item& it) {
    where_ = ref;
    const uint32_t number = static_cast<uint32_t>(ref >> 24);
    const uint64_t off = ref & 0xFFFFFF;
    if (ref >> 56) return Bad(ref, "a reference past any block");
    const Slot* raw = Block(number);
    if (!raw) return false;
    if (off >= raw->size) return Bad(ref, "a reference past its block's data");
    Cbor c{raw->data.get() + off, raw->data.get() + raw->size};
    it = Item{};
    int major, info;
    uint64_t count;
    if (!c.Head(major, info, count) || major != 5) return Bad(ref, "an item that is not a map");
    const bool open = info == 31;
    for (uint64_t i = 0; open || i < count; ++i) {
      if (open && c.p < c.end && *c.p == 0xFF) break;
      uint64_t key;
      if (c.p < c.end && *c.p < 24)
        key = *c.p++;  // every key a writer has is one of these bytes
      else if (!c.Head(major, info, key) || major != 0 || info == 31)
        return Bad(ref, "an item's key that is not a number");
      const unsigned char* v = c.p;
      uint64_t arg;
      if (!c.Head(major, info, arg)) return Bad(ref, "an item cut short");
      auto number = [&](uint64_t& to) {
        if (major != 0 || info == 31) return false;
        to = arg;
        return true;
      };
      bool ok = true;
      switch (key) {
        case 0:  // type
          ok = (major == 0 && arg <= 3) || (major == 1 && arg <= 3);
          it.type = major == 0 ? static_cast<int>(arg) : -1 - static_cast<int>(arg);
          it.hasType = true;
          break;
        case 1:  // name
          ok =
              (major == 2 || major == 3) && info != 31 && arg <= static_cast<uint64_t>(c.end - c.p);
          if (ok) {
            it.name = std::string_view(reinterpret_cast<const char*>(c.p), arg);
            c.p += arg;
            it.hasName = true;
          }
          break;
        case 2:     // prev
        case 12: {  // sub
          uint64_t r;
          if (major == 0 && info != 31) {
            r = arg;
          } else if (major == 1 && info != 31 && arg < ref) {
            r = ref - arg - 1;  // a place before this item's, in its block
          } else {
            ok = false;
            break;
          }
          (key == 2 ? it.prev : it.sub) = r;
          (key == 2 ? it.hasPrev : it.hasSub) = true;
          break;
        }
        case 3:
          ok = number(it.asize);
          break;
        case 4:
          ok = number(it.dsize);
          break;
        case 5:
          ok = number(it.dev);
          it.hasDev = true;
          break;
        case 6:  // rderr
          ok = major == 7 && (info == 20 || info == 21);
          it.rderr = info == 21;
          break;
        case 13:
          ok = number(it.ino);
          break;
        case 14:
          ok = number(it.nlink);
          break;
        case 18:
          ok = number(it.mtime);
          break;
        default:
          // Cumulative sizes, counts, the extended fields, keys of later versions.
          c.p = v;
          ok = c.Skip(0);
      }
      if (!ok) return Bad(ref, "a bad value of item key " + std::to_string(key));
    }
    if (open && (c.p >= c.end || *c.p != 0xFF)) return Bad(ref, "an item cut short");
    if (!it.hasType || !it.hasName) return Bad(ref, "an item without its type or name");
    if (it.asize >= (uint64_t(1) << 62) || it.dsize >= (uint64_t(1) << 62))
      return Bad(ref, "a size past 4 EiB");
    return true;
  }
  bool Bad(uint64_t ref, const std::string& what) {
    char b[32];
    std::snprintf(b, sizeof b, "item #%010llx: ", static_cast<unsigned long long>(ref));
    // The byte is the block's in the file; the item's place in its data follows the '#'.
    const uint32_t number = static_cast<uint32_t>(ref >> 24);
    uint64_t at = number < blocks_.size() ? blocks_[number].offset : 0;
    return Fail(b + what, at);
  }

  bool Emit(const Item& it, bool dir) {
    Entry e;
    e.name = it.name;
    e.asize = it.asize;
    e.dsize = it.dsize;
    e.dev = it.dev;
    e.hasDev = it.hasDev;
    e.mtime = it.mtime < (uint64_t(1) << 62) ? static_cast<int64_t>(it.mtime) : 0;
    if (dir) {
      if (stackDepthZero_) {
        stackDepthZero_ = false;
      } else if (!IsEntryName(it.name)) {
        return Bad(where_, "a bad name");
      }
      e.readError = it.rderr == 1;
      if (!sink_.Directory(e)) return Fail(sink_.why(), where_);
      return true;
    }
    if (!IsEntryName(it.name)) return Bad(where_, "a bad name");
    switch (it.type) {
      case 2:
        e.notreg = true;
        break;
      case 3:
        e.hlnkc = e.hasIno = true;
        e.ino = it.ino;
        e.nlink = it.nlink > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(it.nlink);
        break;
      case -1:
        e.readError = true;
        break;
      case -2:
        e.excluded = "pattern";
        break;
      case -3:
        e.excluded = "otherfs";
        break;
      case -4:
        e.excluded = "kernfs";
        break;
      default:
        break;
    }
    if (!sink_.File(e)) return Fail(sink_.why(), where_);
    return true;
  }

  int fd_;
  Sink& sink_;
  Facts& facts_;
  Fault& fault_;
  uint64_t size_ = 0;
  std::vector<Place> blocks_;
  std::unique_ptr<Blocks> store_;
  const Slot* last_ = nullptr;
  uint64_t budget_ = 0, where_ = 0;
  bool stackDepthZero_ = true;
};

}  // namespace

bool ReadNcduBinary(int fd, Sink& sink, Facts& facts, Fault& fault) {
  return Reader(fd, sink, facts, fault).Read();
}

}  // namespace os2::scanfile
