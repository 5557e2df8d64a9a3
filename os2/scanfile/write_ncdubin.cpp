// ncdu's binary export written from a tree given depth first. A directory's item follows its
// entries (it names its last, each entry the one before it); full blocks go to the pool, whose
// threads compress them and append them in whatever order they finish, the index saying where.
#include "write_ncdubin.h"

#include <zstd.h>

#include <algorithm>

#include "../doscalls/linux_cores.h"

namespace os2::scanfile {

namespace {

constexpr std::size_t kBlock = 64 << 10;
constexpr std::size_t kMostItem = 2 + 11 * 19;  // every key with a 64-bit value, and the map

void Be32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

bool IsBinaryExportName(const std::string& path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".ncdu") == 0;
}

NcduBinWriter::NcduBinWriter(Output& out, unsigned threads) : out_(out) {
  // The processors the process may use, not the machine's: a container or taskset gives fewer.
  if (threads == 0) threads = std::clamp(dos::detail::UsableCores(), 1u, 8u);
  threads_ = threads;
}

NcduBinWriter::~NcduBinWriter() {
  {
    std::lock_guard<std::mutex> l(m_);
    closing_ = true;
    queue_.clear();
  }
  ready_.notify_all();
  room_.notify_all();
  for (auto& t : pool_) t.join();
}

std::string NcduBinWriter::why() const {
  std::lock_guard<std::mutex> l(m_);
  return "cannot write: " + (error_.empty() ? out_.error() : error_);
}

void NcduBinWriter::Fail(const std::string& w) {
  std::lock_guard<std::mutex> l(m_);
  if (error_.empty()) error_ = w;
  failed_ = true;
}

// Asked at every entry: a flag, not the lock the compressors take.
bool NcduBinWriter::Failed() { return failed_.load(std::memory_order_relaxed); }

void NcduBinWriter::Head(int major, uint64_t arg) {
  const unsigned char m = static_cast<unsigned char>(major << 5);
  if (arg < 24) {
    buf_.push_back(m | static_cast<unsigned char>(arg));
    return;
  }
  int n = arg <= 0xFF ? 1 : arg <= 0xFFFF ? 2 : arg <= 0xFFFFFFFFu ? 4 : 8;
  buf_.push_back(m | static_cast<unsigned char>(n == 1 ? 24 : n == 2 ? 25 : n == 4 ? 26 : 27));
  for (int i = n - 1; i >= 0; --i) buf_.push_back(static_cast<unsigned char>(arg >> (8 * i)));
}

void NcduBinWriter::Ref(unsigned k, uint64_t r) {
  Head(0, k);
  // Within the block, a short step back compresses far better than the whole reference.
  if (r >> 24 == block_)
    Head(1, item_ - r - 1);
  else
    Head(0, r);
}

void NcduBinWriter::Room(std::size_t n) {
  if (!started_ || buf_.size() + n > std::max(kBlock, n)) Flush();
}

uint64_t NcduBinWriter::Start(int type, std::string_view name, bool hasPrev, uint64_t prev) {
  Room(name.size() + kMostItem);
  item_ = uint64_t(block_) << 24 | buf_.size();
  buf_.push_back(0xBF);  // a map of indefinite length, ended by 0xFF
  Head(0, 0);
  if (type >= 0)
    Head(0, static_cast<uint64_t>(type));
  else
    Head(1, static_cast<uint64_t>(-1 - type));
  Head(0, 1);
  Head(2, name.size());
  buf_.insert(buf_.end(), name.begin(), name.end());
  if (hasPrev) Ref(2, prev);
  return item_;
}

void NcduBinWriter::Flush() {
  if (started_ && !buf_.empty()) {
    std::unique_lock<std::mutex> l(m_);
    // A bounded queue: the tree's reader waits for the compressors rather than memory filling.
    room_.wait(l, [&] { return queue_.size() < 2 * threads_ || closing_; });
    queue_.push_back({block_, std::move(buf_)});
    l.unlock();
    ready_.notify_one();
    buf_ = {};
  }
  if (!started_) {
    started_ = true;
    out_.Write("\xbfncduEX1", 8);
    written_ = 8;
    for (unsigned i = 0; i < threads_; ++i) pool_.emplace_back([this] { Work(); });
  } else {
    ++block_;
  }
  buf_.reserve(kBlock + kMostItem + 256);
  std::lock_guard<std::mutex> w(write_);
  if (index_.size() <= block_) index_.resize(block_ + 1, 0);
}

void NcduBinWriter::Work() {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  std::vector<unsigned char> out;
  while (true) {
    Raw raw;
    {
      std::unique_lock<std::mutex> l(m_);
      ready_.wait(l, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) break;
      raw = std::move(queue_.front());
      queue_.pop_front();
    }
    room_.notify_one();
    out.resize(12 + ZSTD_compressBound(raw.bytes.size()));
    std::size_t n = cctx ? ZSTD_compressCCtx(cctx, out.data() + 8, out.size() - 12,
                                             raw.bytes.data(), raw.bytes.size(), 3)
                         : ZSTD_compress(out.data() + 8, out.size() - 12, raw.bytes.data(),
                                         raw.bytes.size(), 3);
    if (ZSTD_isError(n)) {
      Fail(std::string("zstd: ") + ZSTD_getErrorName(n));
      continue;
    }
    const uint32_t len = static_cast<uint32_t>(n + 12);
    Be32(out.data(), len);  // type 0: data
    Be32(out.data() + 4, raw.number);
    Be32(out.data() + 8 + n, len);
    std::lock_guard<std::mutex> w(write_);
    if (Failed()) continue;
    if (!out_.Write(reinterpret_cast<const char*>(out.data()), len)) {
      Fail(out_.error());
      continue;
    }
    index_[raw.number] = written_ << 24 | len;
    written_ += len;
  }
  ZSTD_freeCCtx(cctx);
}

bool NcduBinWriter::Directory(const Entry& e) {
  if (Failed()) return false;
  Open o{};
  o.name = std::string(e.name);
  o.asize = e.asize;
  o.dsize = e.dsize;
  o.mtime = e.mtime;
  o.readError = e.readError;
  o.dev = open_.empty() ? e.dev : e.hasDev ? e.dev : open_.back().dev;
  o.devDiffers = open_.empty() || (e.hasDev && e.dev != open_.back().dev);
  o.cumA = e.asize;
  o.cumD = e.dsize;
  if (!e.excluded.empty() && !open_.empty()) {
    o.special = true;
    o.specialType = e.excluded == "otherfs" || e.excluded == "othfs" ? -3
                    : e.excluded == "kernfs"                         ? -4
                                                                     : -2;
  }
  open_.push_back(std::move(o));
  return true;
}

bool NcduBinWriter::File(const Entry& e) {
  if (Failed() || open_.empty()) return false;
  Open& p = open_.back();
  if (p.special) return true;  // nothing below an excluded directory is told
  int type = 1;
  if (!e.excluded.empty())
    type = e.excluded == "otherfs" || e.excluded == "othfs" ? -3 : e.excluded == "kernfs" ? -4 : -2;
  else if (e.readError)
    type = -1;
  else if (e.hlnkc && e.hasIno)
    type = 3;
  else if (e.notreg)
    type = 2;
  uint64_t ref = Start(type, e.name, p.hasLast, p.lastSub);
  if (type >= 0) {
    Key(3, e.asize);
    Key(4, e.dsize);
    if (e.mtime > 0) Key(18, static_cast<uint64_t>(e.mtime));
    bool count = true;
    if (type == 3) {
      Key(13, e.ino);
      if (e.nlink) Key(14, e.nlink);
      count = links_.insert({p.dev, e.ino}).second;
    }
    if (count) {
      p.cumA += e.asize;
      p.cumD += e.dsize;
    }
  }
  if (type == -1) p.subError = true;
  buf_.push_back(0xFF);
  p.lastSub = ref;
  p.hasLast = true;
  ++p.items;
  return true;
}

bool NcduBinWriter::End() {
  if (Failed() || open_.empty()) return false;
  Open d = std::move(open_.back());
  open_.pop_back();
  Open* p = open_.empty() ? nullptr : &open_.back();
  if (p && p->special) return true;
  uint64_t ref;
  if (d.special) {
    ref = Start(d.specialType, d.name, p->hasLast, p->lastSub);
  } else {
    ref = Start(0, d.name, p && p->hasLast, p ? p->lastSub : 0);
    Key(3, d.asize);
    Key(4, d.dsize);
    if (d.devDiffers) Key(5, d.dev);
    if (d.readError || d.subError) {
      Head(0, 6);
      buf_.push_back(d.readError ? 0xF5 : 0xF4);
    }
    Key(7, d.cumA);
    Key(8, d.cumD);
    Key(11, d.items);
    if (d.hasLast) Ref(12, d.lastSub);
    if (d.mtime > 0) Key(18, static_cast<uint64_t>(d.mtime));
  }
  buf_.push_back(0xFF);
  if (!p) {
    root_ = ref;
    rooted_ = true;
    return true;
  }
  p->lastSub = ref;
  p->hasLast = true;
  p->items += d.items + 1;
  p->cumA += d.special ? 0 : d.cumA;
  p->cumD += d.special ? 0 : d.cumD;
  p->subError |= d.readError || d.subError;
  return true;
}

bool NcduBinWriter::Finish() {
  if (!rooted_) return false;
  Flush();
  {
    std::lock_guard<std::mutex> l(m_);
    closing_ = true;
  }
  ready_.notify_all();
  room_.notify_all();
  for (auto& t : pool_) t.join();
  pool_.clear();
  if (Failed()) return false;
  // The block begun by the last flush holds nothing: the index ends before it.
  index_.resize(block_);
  std::vector<unsigned char> b(16 + 8 * index_.size());
  const uint32_t len = static_cast<uint32_t>(b.size());
  Be32(b.data(), (1u << 28) | len);
  for (std::size_t i = 0; i < index_.size(); ++i) {
    Be32(b.data() + 4 + 8 * i, static_cast<uint32_t>(index_[i] >> 32));
    Be32(b.data() + 8 + 8 * i, static_cast<uint32_t>(index_[i]));
  }
  Be32(b.data() + 4 + 8 * index_.size(), static_cast<uint32_t>(root_ >> 32));
  Be32(b.data() + 8 + 8 * index_.size(), static_cast<uint32_t>(root_));
  Be32(b.data() + len - 4, (1u << 28) | len);
  return out_.Write(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace os2::scanfile
