// Writing ncdu's JSON export (major 1, minor 2), of any tree stream: a walk of a drive, or a
// scan file read back.
#pragma once
#include <cstdint>
#include <string>

#include "output.h"
#include "scan_tree.h"

namespace os2::scanfile {

// Writes the tree it is given as ncdu 1.18 writes one, names byte for byte.
class NcduWriter final : public Sink {
 public:
  // The metadata goes out with the root: the timestamp of facts (a scan file's own, read by
  // then) where it has one, else now.
  NcduWriter(Output& out, std::string progver, const Facts* facts = nullptr);
  bool Directory(const Entry& e) override;
  bool File(const Entry& e) override;
  bool End() override;
  bool Finish();  // after the root's End
  std::string why() const override { return "cannot write: " + out_.error(); }

 private:
  bool Info(const Entry& e);
  bool Name(std::string_view s);
  bool Key(const char* k, uint64_t v);
  Output& out_;
  std::string progver_;
  const Facts* facts_;
  bool started_ = false;
  bool first_ = true;  // nothing written in the directory open yet
};

}  // namespace os2::scanfile
