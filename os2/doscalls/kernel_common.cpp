// The rules both kernels follow alike: a listing's wildcard match and how a path given to DosChDir
// breaks into its drive and parts.
#include "kernel_common.h"

#include "drive_numbers.h"

namespace os2::dos::detail {

bool PatternMatches(std::string_view p, std::string_view n) {
  // Greedy match with one backtrack point: linear for the patterns a listing uses.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool ParseChDir(std::string_view path, ChDirPath& out) {
  out = ChDirPath{};
  if (path.size() >= 2 && path[1] == ':') {
    out.drive = DriveOfLetter(path[0]);
    if (out.drive == 0) return false;
    path.remove_prefix(2);
  }
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (!path.empty() && sep(path[0])) out.rooted = true;
  bool any = false;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && sep(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !sep(path[j])) ++j;
    std::string_view part = path.substr(i, j - i);
    any = any || !part.empty();
    if (!part.empty() && part != ".") out.parts.push_back(part);
    i = j;
  }
  // "" and "D:" name no directory at all.
  return out.rooted || any;
}

}  // namespace os2::dos::detail
