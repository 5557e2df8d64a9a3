// S3 Inventory: the CSV files an inventory configuration writes (gzip, no header row, every field
// quoted, keys URL-encoded), found through the run's manifest.json or read one alone. Keys are
// split on "/" into directories. A versioned bucket lists every version of a key: the space is
// what the bucket stores (every version), the length the latest version's alone.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "../text/utf8.h"
#include "path_tree.h"
#include "report_lines.h"
#include "reports.h"

namespace os2::scanfile {

namespace {

constexpr std::size_t kMostManifest = 64u << 20;

// One CSV record of quoted or bare fields.
class Csv {
 public:
  explicit Csv(Input& in) : in_(in) {}
  // false at the end; a fault leaves what set.
  bool Next() {
    fields.clear();
    at = in_.Offset();
    int c = in_.Peek();
    while (c == '\n' || c == '\r') {
      in_.Get();
      at = in_.Offset();
      c = in_.Peek();
    }
    if (c < 0) return false;
    ++number;
    std::string f;
    while (true) {
      f.clear();
      c = in_.Get();
      if (c == '"') {
        while (true) {
          c = in_.Get();
          if (c < 0) return Bad("a quoted field the file ends in");
          if (c == '"') {
            if (in_.Peek() != '"') break;
            in_.Get();
          }
          if (f.size() >= lines::kMostLine) return Bad("a field longer than 64 KiB");
          f.push_back(static_cast<char>(c));
        }
        c = in_.Get();
      } else {
        while (c >= 0 && c != ',' && c != '\n' && c != '\r') {
          if (f.size() >= lines::kMostLine) return Bad("a field longer than 64 KiB");
          f.push_back(static_cast<char>(c));
          c = in_.Get();
        }
      }
      if (fields.size() >= 64) return Bad("a row of more than 64 fields");
      fields.push_back(f);
      if (c == ',') continue;
      if (c == '\r' && in_.Peek() == '\n') in_.Get();
      if (c < 0 || c == '\n' || c == '\r') return true;
      return Bad("text after a quoted field");
    }
  }
  bool Bad(const std::string& w) {
    what = w;
    return false;
  }
  std::vector<std::string> fields;
  std::string what;
  uint64_t at = 0, number = 0;

 private:
  Input& in_;
};

int Column(const std::vector<std::string>& names, const char* a, const char* b = nullptr) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == a || (b && names[i] == b)) return static_cast<int>(i);
  return -1;
}

bool IsTruth(const std::string& s) { return s == "true" || s == "TRUE" || s == "True"; }

// A storage class as S3 names them: capitals, digits and underscores. Anything else in the
// column is no class to show.
bool IsClassName(const std::string& s) {
  if (s.empty() || s.size() > 40) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// S3's own classes, to find the column in a file read without its manifest's fileSchema.
bool IsKnownClass(const std::string& s) {
  static const char* const kClasses[] = {
      "STANDARD",       "REDUCED_REDUNDANCY", "STANDARD_IA", "ONEZONE_IA", "INTELLIGENT_TIERING",
      "GLACIER",        "DEEP_ARCHIVE",       "OUTPOSTS",    "GLACIER_IR", "SNOW",
      "EXPRESS_ONEZONE"};
  for (const char* c : kClasses)
    if (s == c) return true;
  return false;
}

class Inventory {
 public:
  Inventory(Facts& facts, Fault& fault) : facts_(facts), fault_(fault) {}

  // Reads one data file into the tree; where names the file in a fault.
  bool Read(Input& in, const std::string& schema, const std::string& where) {
    Csv csv(in);
    std::vector<std::string> names;
    for (std::size_t i = 0; i <= schema.size();) {
      std::size_t j = schema.find(',', i);
      if (j == std::string::npos) j = schema.size();
      std::string n = schema.substr(i, j - i);
      n.erase(0, n.find_first_not_of(" \t"));
      n.erase(n.find_last_not_of(" \t") + 1);
      if (!n.empty()) names.push_back(n);
      i = j + 1;
    }
    int bucket = 0, key = 1, size = -1, latest = -1, marker = -1, modified = -1, storage = -1;
    bool guessed = names.empty();
    // Rows left to look for the storage class's column in, where no schema names it.
    int classRows = guessed ? 1000 : 0;
    if (!guessed) {
      bucket = Column(names, "Bucket");
      key = Column(names, "Key");
      size = Column(names, "Size");
      latest = Column(names, "IsLatest");
      marker = Column(names, "IsDeleteMarker", "DeleteMarker");
      modified = Column(names, "LastModifiedDate");
      storage = Column(names, "StorageClass");
      if (bucket < 0 || key < 0 || size < 0)
        return Fail(where, csv, "a fileSchema without Bucket, Key and Size");
    }
    while (csv.Next()) {
      const std::vector<std::string>& f = csv.fields;
      if (guessed) {
        // S3's own order: Bucket, Key, then VersionId, IsLatest, IsDeleteMarker when the
        // configuration lists versions, then Size.
        if (f.size() >= 6 && (f[3] == "true" || f[3] == "false")) {
          latest = 3;
          marker = 4;
          size = 5;
        } else {
          size = 2;
        }
        // LastModifiedDate follows Size when the configuration asked for it.
        if (static_cast<int>(f.size()) > size + 1 && lines::Date(f[size + 1]) > 0)
          modified = size + 1;
        guessed = false;
      }
      if (classRows > 0 && storage < 0) {
        // Optional fields follow in S3's order: ETag, then StorageClass, then fields of other
        // words; a delete marker's row has none.
        --classRows;
        for (std::size_t i = static_cast<std::size_t>(size) + 1; i < f.size(); ++i)
          if (IsKnownClass(f[i])) {
            storage = static_cast<int>(i);
            break;
          }
      }
      const int most = std::max({bucket, key, size, latest, marker, modified});
      if (static_cast<int>(f.size()) <= most)
        return Fail(where, csv, "a row of fewer fields than the columns");
      if (!lines::Unescape(f[key], true, key_)) return Fail(where, csv, "a bad %-escape in a key");
      if (key_.empty()) return Fail(where, csv, "an empty key");
      const bool deleted = marker >= 0 && IsTruth(f[marker]);
      uint64_t n = 0;
      if (!f[size].empty() && !lines::Number(f[size], n)) return Fail(where, csv, "a bad Size");
      if (deleted) n = 0;
      if (facts_.root.empty()) {
        if (f[bucket].empty()) return Fail(where, csv, "an empty Bucket");
        facts_.root = "s3://" + f[bucket];
      }
      PathTree::Figures fig;
      fig.dsize = n;
      const bool current = latest < 0 || IsTruth(f[latest]);
      fig.asize = current ? n : 0;
      using V = PathTree::Figures::Version;
      fig.version = deleted ? (current ? V::kDeleteMarker : V::kNoncurrentMarker)
                            : (current ? V::kCurrent : V::kNoncurrent);
      if (!deleted && storage >= 0 && static_cast<std::size_t>(storage) < f.size()) {
        if (f[storage] != lastClass_) {
          lastClass_ = f[storage];
          lastClassNumber_ = IsClassName(lastClass_) ? tree_.StorageClass(lastClass_) : 0;
        }
        fig.storageClass = lastClassNumber_;
      }
      // The latest version's date stands for the key's.
      if (modified >= 0 && fig.asize == n) fig.mtime = lines::Date(f[modified]);
      if (!lines::Add(total_, n)) return Fail(where, csv, "sizes adding up past 4 EiB");
      bool ok = key_.back() == '/' ? tree_.AddDir(key_, fig) : tree_.AddFile(key_, fig);
      if (!ok) return Fail(where, csv, tree_.why());
      any_ = true;
    }
    if (!csv.what.empty() || in.failed())
      return Fail(where, csv, in.failed() ? in.error() : csv.what);
    return true;
  }

  bool Finish(Sink& sink) {
    if (!any_) {
      fault_ = Fault{"no object in the inventory", 0, false};
      return false;
    }
    std::string why;
    if (tree_.Emit(facts_.root, false, sink, why)) return true;
    fault_ = Fault{why, 0, false};
    return false;
  }

 private:
  bool Fail(const std::string& where, const Csv& csv, const std::string& what) {
    if (fault_.what.empty()) {
      fault_.what =
          (where.empty() ? "" : where + ": ") + "row " + std::to_string(csv.number) + ": " + what;
      fault_.offset = csv.at;
      fault_.hasOffset = true;
    }
    return false;
  }
  Facts& facts_;
  Fault& fault_;
  PathTree tree_;
  std::string key_;
  std::string lastClass_;
  uint8_t lastClassNumber_ = 0;
  uint64_t total_ = 0;
  bool any_ = false;
};

// Just enough JSON for a manifest: objects, arrays, strings, numbers and literals.
class Json {
 public:
  explicit Json(std::string_view t) : t_(t) {}
  struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    std::string text;  // a string's, or a number's digits
    // An array's items; an object's values, keys[i] naming items[i].
    std::vector<std::string> keys;
    std::vector<Value> items;
    const Value* Get(const char* k) const {
      for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i)
        if (keys[i] == k) return &items[i];
      return nullptr;
    }
  };
  bool Parse(Value& v) {
    if (!Val(v, 0)) return false;
    Space();
    return i_ == t_.size() || Bad("text after the manifest's object");
  }
  std::size_t at() const { return i_; }
  std::string what;

 private:
  bool Bad(const char* w) {
    if (what.empty()) what = w;
    return false;
  }
  void Space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t'))
      ++i_;
  }
  bool Str(std::string& s) {
    ++i_;
    s.clear();
    while (i_ < t_.size() && t_[i_] != '"') {
      char c = t_[i_++];
      if (c != '\\') {
        s.push_back(c);
        continue;
      }
      if (i_ >= t_.size()) break;
      char e = t_[i_++];
      const char* from = "\"\\/bfnrt";
      const char* to = "\"\\/\b\f\n\r\t";
      if (const char* p = std::strchr(from, e); p && e) {
        s.push_back(to[p - from]);
      } else if (e == 'u' && i_ + 4 <= t_.size()) {
        unsigned u = 0;
        for (int k = 0; k < 4; ++k) {
          int h = HexDigit(t_[i_++]);
          if (h < 0) return Bad("a bad \\u escape");
          u = u * 16 + static_cast<unsigned>(h);
        }
        // Keys are URL-encoded: what a manifest escapes is ASCII; the rest kept as UTF-8.
        text::AppendUtf8(s, u);
      } else {
        return Bad("a bad escape in a string");
      }
    }
    if (i_ >= t_.size()) return Bad("a string the manifest ends in");
    ++i_;
    return true;
  }
  bool Val(Value& v, int depth) {
    if (depth > 32) return Bad("values nested deeper than 32 levels");
    Space();
    if (i_ >= t_.size()) return Bad("the manifest ends early");
    char c = t_[i_];
    if (c == '"') {
      v.kind = Value::String;
      return Str(v.text);
    }
    if (c == '{' || c == '[') {
      const bool obj = c == '{';
      v.kind = obj ? Value::Object : Value::Array;
      ++i_;
      Space();
      if (i_ < t_.size() && t_[i_] == (obj ? '}' : ']')) {
        ++i_;
        return true;
      }
      while (true) {
        Space();
        if (obj) {
          if (i_ >= t_.size() || t_[i_] != '"') return Bad("an object's key is not a string");
          v.keys.emplace_back();
          if (!Str(v.keys.back())) return false;
          Space();
          if (i_ >= t_.size() || t_[i_] != ':') return Bad("no ':' after a key");
          ++i_;
        }
        v.items.emplace_back();
        if (!Val(v.items.back(), depth + 1)) return false;
        Space();
        if (i_ < t_.size() && t_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < t_.size() && t_[i_] == (obj ? '}' : ']')) {
          ++i_;
          return true;
        }
        return Bad(obj ? "no ',' or '}' in an object" : "no ',' or ']' in an array");
      }
    }
    std::size_t j = i_;
    while (j < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[j])) || t_[j] == '-' ||
                             t_[j] == '+' || t_[j] == '.'))
      ++j;
    std::string_view w = t_.substr(i_, j - i_);
    if (w.empty()) return Bad("not a JSON value");
    i_ = j;
    if (w == "true" || w == "false") {
      v.kind = Value::Bool;
    } else if (w == "null") {
      v.kind = Value::Null;
    } else {
      v.kind = Value::Number;
    }
    v.text = std::string(w);
    return true;
  }
  std::string_view t_;
  std::size_t i_ = 0;
};

std::string DirName(const std::string& p) {
  std::size_t s = p.rfind('/');
  if (s == std::string::npos) return ".";
  return s == 0 ? "/" : p.substr(0, s);
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool ReadS3InventoryCsv(Input& in, const std::string& schema, Sink& sink, Facts& facts,
                        Fault& fault) {
  facts.format = "S3 Inventory";
  Inventory inv(facts, fault);
  return inv.Read(in, schema, "") && inv.Finish(sink);
}

bool ReadS3Manifest(Input& in, const std::string& manifestPath, Sink& sink, Facts& facts,
                    Fault& fault) {
  facts.format = "S3 Inventory";
  std::string text;
  for (int c; (c = in.Get()) >= 0;) {
    if (text.size() >= kMostManifest) {
      fault = Fault{"a manifest larger than 64 MiB", text.size(), true};
      return false;
    }
    text.push_back(static_cast<char>(c));
  }
  if (in.failed()) {
    fault = Fault{in.error(), in.Offset(), true};
    return false;
  }
  Json json(text);
  Json::Value m;
  if (!json.Parse(m)) {
    fault = Fault{json.what, json.at(), true};
    return false;
  }
  auto str = [&](const char* k) -> std::string {
    const Json::Value* v = m.Get(k);
    return v && (v->kind == Json::Value::String || v->kind == Json::Value::Number) ? v->text : "";
  };
  const Json::Value* files = m.Get("files");
  if (m.kind != Json::Value::Object || !files || files->kind != Json::Value::Array) {
    fault = Fault{"not an S3 Inventory manifest (no \"files\")", 0, true};
    return false;
  }
  const std::string format = str("fileFormat");
  if (format == "Parquet" || format == "ORC") {
    fault = Fault{"an inventory in " + format +
                      ": Debian has no reader for it; configure the inventory's format as CSV",
                  0, false};
    return false;
  }
  if (!format.empty() && format != "CSV") {
    fault = Fault{"an inventory in the unknown format \"" + format + "\"", 0, false};
    return false;
  }
  const std::string ts = str("creationTimestamp");
  if (!ts.empty() && ts.size() <= 16 && ts.find_first_not_of("0123456789") == std::string::npos)
    facts.timestamp = static_cast<int64_t>(std::stoull(ts) / 1000);
  if (!str("sourceBucket").empty()) {
    facts.root = "s3://" + str("sourceBucket");
    facts.label = str("sourceBucket");
  }
  const std::string schema = str("fileSchema");
  // The run's folder (its date) beside the configuration's data folder, as S3 writes them and a
  // sync copies them; or the data files beside the manifest.
  const std::string runDir = DirName(manifestPath), configDir = DirName(runDir);
  Inventory inv(facts, fault);
  for (const Json::Value& f : files->items) {
    const Json::Value* k = f.Get("key");
    if (!k || k->kind != Json::Value::String || k->text.empty()) {
      fault = Fault{"a file of the manifest without its \"key\"", 0, false};
      return false;
    }
    const std::string& key = k->text;
    std::size_t last = key.rfind('/');
    std::string base = last == std::string::npos ? key : key.substr(last + 1);
    std::size_t prev =
        last == std::string::npos || last == 0 ? std::string::npos : key.rfind('/', last - 1);
    std::string folder = last == std::string::npos   ? ""
                         : prev == std::string::npos ? key.substr(0, last)
                                                     : key.substr(prev + 1, last - prev - 1);
    // Only the key's last two names are taken, never a step up out of the inventory's folders.
    if (folder == "." || folder == "..") folder.clear();
    std::string where = configDir + "/" + folder + "/" + base;
    if (folder.empty() || !Exists(where)) where = runDir + "/" + base;
    if (base.empty() || base == "." || base == ".." || !Exists(where)) {
      fault = Fault{"the data file " + key + " is neither in " + configDir + "/" + folder +
                        " nor beside the manifest",
                    0, false};
      return false;
    }
    Input data;
    std::string error;
    if (!data.Open(where, error)) {
      fault = Fault{where + ": " + error, 0, false};
      return false;
    }
    if (!inv.Read(data, schema, where)) return false;
  }
  return inv.Finish(sink);
}

}  // namespace os2::scanfile
