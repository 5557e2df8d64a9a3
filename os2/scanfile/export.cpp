// Writing a scan as ncdu's JSON: the names escaped, each entry's keys.
#include "export.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace os2::scanfile {

NcduWriter::NcduWriter(Output& out, std::string progver, const Facts* facts)
    : out_(out), progver_(std::move(progver)), facts_(facts) {}

bool NcduWriter::Name(std::string_view s) {
  // As ncdu escapes: the quote, the backslash and the control characters; any other byte,
  // UTF-8 or not, goes as it is.
  out_.Put('"');
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f) continue;
    out_.Write(s.data() + from, i - from);
    from = i + 1;
    char esc[8];
    switch (c) {
      case '"':
        out_.Write("\\\"");
        break;
      case '\\':
        out_.Write("\\\\");
        break;
      case '\b':
        out_.Write("\\b");
        break;
      case '\f':
        out_.Write("\\f");
        break;
      case '\n':
        out_.Write("\\n");
        break;
      case '\r':
        out_.Write("\\r");
        break;
      case '\t':
        out_.Write("\\t");
        break;
      default:
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        out_.Write(esc);
    }
  }
  out_.Write(s.data() + from, s.size() - from);
  return out_.Put('"');
}

bool NcduWriter::Key(const char* k, uint64_t v) {
  char b[48];
  int n = std::snprintf(b, sizeof b, ",\"%s\":%llu", k, static_cast<unsigned long long>(v));
  return out_.Write(b, static_cast<std::size_t>(n));
}

bool NcduWriter::Info(const Entry& e) {
  out_.Write("{\"name\":");
  Name(e.name);
  if (e.asize) Key("asize", e.asize);
  if (e.dsize) Key("dsize", e.dsize);
  if (e.hasDev) Key("dev", e.dev);
  if (e.hlnkc) {
    Key("ino", e.ino);
    out_.Write(",\"hlnkc\":true");
  }
  if (e.readError) out_.Write(",\"read_error\":true");
  if (!e.excluded.empty()) {
    out_.Write(",\"excluded\":");
    Name(e.excluded);
  }
  // ncdu counts an entry with a link count and no inode as one of the links of inode 0: an
  // entry whose links are not told apart (a QDirStat cache's) goes as a file of its own, its
  // share already in its sizes.
  if (e.nlink > 1 && e.hlnkc) Key("nlink", e.nlink);
  if (e.notreg) out_.Write(",\"notreg\":true");
  return out_.Put('}');
}

bool NcduWriter::Directory(const Entry& e) {
  if (!started_) {
    started_ = true;
    int64_t t = facts_ && facts_->timestamp > 0 ? facts_->timestamp : std::time(nullptr);
    out_.Write("[1,2,{\"progname\":\"orbisect\",\"progver\":");
    Name(progver_);
    out_.Write(",\"timestamp\":" + std::to_string(t) + "},\n");
  }
  if (!first_) out_.Write(",\n");
  out_.Put('[');
  first_ = false;
  return Info(e);
}

bool NcduWriter::File(const Entry& e) {
  out_.Write(",\n");
  return Info(e);
}

bool NcduWriter::End() { return out_.Put(']'); }

bool NcduWriter::Finish() { return out_.Write("]\n"); }

}  // namespace os2::scanfile
