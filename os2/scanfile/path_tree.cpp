// Paths in any order gathered into directories, merged where they meet, and handed on depth first.
#include "path_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace os2::scanfile {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// Directory numbers are 32 bits; past this a report is larger than any memory holds anyway.
constexpr uint64_t kMostEntries = 0xFFFFFFF0u;

// A component as a name a directory can hold: "." and ".." escaped, NUL escaped, cut to 255
// bytes on a character's start.
std::string_view Fit(std::string_view c, std::string& buf) {
  if (IsEntryName(c)) return c;
  buf.clear();
  if (c == ".") return buf = "%2E";
  if (c == "..") return buf = "%2E%2E";
  for (char ch : c) {
    if (ch == '\0')
      buf += "%00";
    else
      buf += ch;
  }
  if (buf.size() > 255) {
    std::size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(buf[n]) & 0xC0) == 0x80) --n;
    buf.resize(n);
  }
  return buf;
}

}  // namespace

const char* PathTree::Store(std::string_view name) {
  if (chunks_.empty() || chunkUsed_ + name.size() > chunkSize_) {
    chunkSize_ = std::max(kChunk, name.size());
    chunks_.push_back(std::make_unique<char[]>(chunkSize_));
    chunkUsed_ = 0;
  }
  char* p = chunks_.back().get() + chunkUsed_;
  std::memcpy(p, name.data(), name.size());
  chunkUsed_ += name.size();
  return p;
}

bool PathTree::Child(uint32_t parent, std::string_view name, uint32_t& out) {
  auto it = lookup_.find(Key{parent, name});
  if (it != lookup_.end()) {
    out = it->second;
    return true;
  }
  if (entries() >= kMostEntries) {
    why_ = "more entries than this program can hold";
    return false;
  }
  const char* s = Store(name);
  out = static_cast<uint32_t>(dirs_.size());
  dirs_.push_back(Dir{s, static_cast<uint32_t>(name.size()), parent, 0, 0, 0});
  lookup_.emplace(Key{parent, std::string_view(s, name.size())}, out);
  return true;
}

bool PathTree::Place(std::string_view path, bool leafIsDir, std::string_view& leaf, uint32_t& dir) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::size_t cut = leafIsDir ? path.size() : path.rfind('/');
  std::string_view parent =
      cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
  leaf = cut == std::string_view::npos ? path
         : leafIsDir                   ? std::string_view()
                                       : path.substr(cut + 1);
  if (haveLast_ && parent == lastDir_) {
    dir = lastIndex_;
    return true;
  }
  uint32_t at = 0;
  std::size_t i = 0;
  while (i < parent.size()) {
    std::size_t j = parent.find('/', i);
    if (j == std::string_view::npos) j = parent.size();
    if (j > i && !Child(at, Fit(parent.substr(i, j - i), name_), at)) return false;
    i = j + 1;
  }
  lastDir_.assign(parent);
  lastIndex_ = at;
  haveLast_ = true;
  dir = at;
  return true;
}

uint8_t PathTree::StorageClass(std::string_view name) {
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < classes_.size(); ++i)
    if (classes_[i] == name) return static_cast<uint8_t>(i + 1);
  if (classes_.size() >= kSeveral - 1) return 0;
  classes_.emplace_back(name);
  return static_cast<uint8_t>(classes_.size());
}

void PathTree::Merge(File& into, const File& from) {
  into.asize += from.asize;
  into.dsize += from.dsize;
  into.mtime = std::max(into.mtime, from.mtime);
  if (from.versions & kLive) into.cls = from.cls;
  if (from.versions & kOlder)
    into.olderCls =
        (into.versions & kOlder) && into.olderCls != from.olderCls ? kSeveral : from.olderCls;
  into.versions |= from.versions;
}

std::string_view PathTree::NoteOf(const File& f) {
  if (f.versions == kLive && f.cls == 0) return {};
  const uint32_t key = f.cls | uint32_t(f.olderCls) << 8 | uint32_t(f.versions) << 16;
  auto [it, fresh] = notes_.try_emplace(key);
  std::string& s = it->second;
  if (!fresh) return s;
  auto line = [&](const std::string& l) {
    if (!s.empty()) s += '\n';
    s += l;
  };
  auto name = [&](uint8_t c) { return classes_[c - 1u]; };
  if (f.versions & kDeleted) line("deleted: the latest version is a delete marker");
  if ((f.versions & kLive) && f.cls) line("storage class: " + name(f.cls));
  if (!(f.versions & (kLive | kDeleted)) && (f.versions & kOlder)) line("no current version");
  if (f.versions & kOlder)
    line(f.olderCls == kSeveral ? "noncurrent versions: several storage classes"
         : f.olderCls           ? "noncurrent versions: " + name(f.olderCls)
                                : "noncurrent versions kept");
  return s;
}

bool PathTree::AddFile(std::string_view path, const Figures& f) {
  std::string_view leaf;
  uint32_t dir;
  if (!Place(path, false, leaf, dir)) return false;
  if (leaf.empty()) {
    // Nothing but slashes: the root's own.
    Own(dirs_[dir], f);
    return true;
  }
  if (entries() >= kMostEntries) {
    why_ = "more entries than this program can hold";
    return false;
  }
  leaf = Fit(leaf, name_);
  const bool older = f.version == Figures::kNoncurrent;
  const uint8_t versions = f.version == Figures::kCurrent        ? kLive
                           : older                               ? kOlder
                           : f.version == Figures::kDeleteMarker ? kDeleted
                                                                 : 0;
  files_.push_back(File{Store(leaf), static_cast<uint32_t>(leaf.size()), dir, f.asize, f.dsize,
                        f.ino, f.mtime, f.hasIno, f.notreg, older ? uint8_t(0) : f.storageClass,
                        older ? f.storageClass : uint8_t(0), versions});
  return true;
}

bool PathTree::AddDir(std::string_view path, const Figures& f) {
  std::string_view leaf;
  uint32_t dir;
  if (!Place(path, true, leaf, dir)) return false;
  Own(dirs_[dir], f);
  return true;
}

void PathTree::Own(Dir& d, const Figures& f) {
  d.asize += f.asize;
  d.dsize += f.dsize;
  d.mtime = std::max(d.mtime, f.mtime);
}

bool PathTree::Emit(std::string& root, bool collapse, Sink& sink, std::string& why) {
  lookup_.clear();
  lookup_.rehash(0);
  const uint32_t nd = static_cast<uint32_t>(dirs_.size());
  // Each directory's subdirectories and files, by counting.
  std::vector<uint32_t> dirFrom(nd + 1, 0), kids(nd - 1);
  for (uint32_t d = 1; d < nd; ++d) ++dirFrom[dirs_[d].parent + 1];
  for (uint32_t d = 0; d < nd; ++d) dirFrom[d + 1] += dirFrom[d];
  {
    std::vector<uint32_t> at(dirFrom.begin(), dirFrom.end() - 1);
    for (uint32_t d = 1; d < nd; ++d) kids[at[dirs_[d].parent]++] = d;
  }
  std::vector<uint64_t> fileFrom(nd + 1, 0);
  std::vector<uint32_t> fileOf(files_.size());
  for (const File& f : files_) ++fileFrom[f.dir + 1];
  for (uint32_t d = 0; d < nd; ++d) fileFrom[d + 1] += fileFrom[d];
  {
    std::vector<uint64_t> at(fileFrom.begin(), fileFrom.end() - 1);
    for (uint32_t i = 0; i < files_.size(); ++i) fileOf[at[files_[i].dir]++] = i;
  }
  // An inode at more than one path is a link; one at a single path is an ordinary file.
  std::unordered_set<uint64_t> linked;
  {
    std::vector<uint64_t> inos;
    for (const File& f : files_)
      if (f.hasIno) inos.push_back(f.ino);
    std::sort(inos.begin(), inos.end());
    for (std::size_t i = 1; i < inos.size(); ++i)
      if (inos[i] == inos[i - 1]) linked.insert(inos[i]);
  }
  const uint32_t kDead = 0xFFFFFFFFu;
  auto nameOfDir = [&](uint32_t d) { return std::string_view(dirs_[d].name, dirs_[d].nameLen); };
  auto nameOfFile = [&](uint32_t i) { return std::string_view(files_[i].name, files_[i].nameLen); };
  // Sorts a directory's entries by name and merges those of one name: versions of an object
  // into one file, a file where a directory is into the directory's own figures.
  auto prepare = [&](uint32_t d) {
    uint32_t* k0 = kids.data() + dirFrom[d];
    uint32_t* k1 = kids.data() + dirFrom[d + 1];
    uint32_t* f0 = fileOf.data() + fileFrom[d];
    uint32_t* f1 = fileOf.data() + fileFrom[d + 1];
    std::sort(k0, k1, [&](uint32_t a, uint32_t b) { return nameOfDir(a) < nameOfDir(b); });
    std::stable_sort(f0, f1, [&](uint32_t a, uint32_t b) { return nameOfFile(a) < nameOfFile(b); });
    uint32_t* k = k0;
    uint32_t* keep = nullptr;
    for (uint32_t* f = f0; f < f1; ++f) {
      std::string_view n = nameOfFile(*f);
      while (k < k1 && nameOfDir(*k) < n) ++k;
      if (k < k1 && nameOfDir(*k) == n) {
        Dir& into = dirs_[*k];
        into.asize += files_[*f].asize;
        into.dsize += files_[*f].dsize;
        into.mtime = std::max(into.mtime, files_[*f].mtime);
        *f = kDead;
      } else if (keep && nameOfFile(*keep) == n) {
        Merge(files_[*keep], files_[*f]);
        *f = kDead;
      } else {
        keep = f;
      }
    }
  };
  auto liveFiles = [&](uint32_t d) {
    uint64_t n = 0;
    for (uint64_t i = fileFrom[d]; i < fileFrom[d + 1]; ++i) n += fileOf[i] != kDead;
    return n;
  };

  uint32_t top = 0;
  prepare(0);
  if (collapse) {
    while (dirFrom[top + 1] - dirFrom[top] == 1 && liveFiles(top) == 0 && dirs_[top].asize == 0 &&
           dirs_[top].dsize == 0) {
      top = kids[dirFrom[top]];
      if (root.empty() || root.back() != '/') root += '/';
      root += nameOfDir(top);
      prepare(top);
    }
  }
  if (root.empty()) root = "/";

  struct Frame {
    uint32_t dir;
    uint64_t file;
    uint32_t kid;
  };
  std::vector<Frame> stack;
  auto open = [&](uint32_t d, std::string_view name) {
    Entry e;
    e.name = name;
    e.asize = dirs_[d].asize;
    e.dsize = dirs_[d].dsize;
    e.mtime = dirs_[d].mtime;
    if (!sink.Directory(e)) return false;
    stack.push_back({d, fileFrom[d], dirFrom[d]});
    return true;
  };
  if (!open(top, root)) {
    why = sink.why();
    return false;
  }
  while (!stack.empty()) {
    Frame& fr = stack.back();
    if (fr.file < fileFrom[fr.dir + 1]) {
      uint32_t i = fileOf[fr.file++];
      if (i == kDead) continue;
      const File& f = files_[i];
      Entry e;
      e.name = nameOfFile(i);
      e.asize = f.asize;
      e.dsize = f.dsize;
      e.mtime = f.mtime;
      e.notreg = f.notreg;
      e.note = NoteOf(f);
      if (f.hasIno && linked.count(f.ino)) {
        e.hlnkc = e.hasIno = true;
        e.ino = f.ino;
      }
      if (!sink.File(e)) {
        why = sink.why();
        return false;
      }
      continue;
    }
    if (fr.kid < dirFrom[fr.dir + 1]) {
      uint32_t d = kids[fr.kid++];
      if (stack.size() >= kMostDepth) {
        why = "directories nested deeper than " + std::to_string(kMostDepth) + " levels";
        return false;
      }
      prepare(d);
      if (!open(d, nameOfDir(d))) {
        why = sink.why();
        return false;
      }
      continue;
    }
    stack.pop_back();
    if (!sink.End()) {
      why = sink.why();
      return false;
    }
  }
  return true;
}

}  // namespace os2::scanfile
