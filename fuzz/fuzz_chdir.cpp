// Changes of directory with arbitrary bytes on a real tree that holds links out of it: the
// current directory must stay inside the drive whatever the path says, and links are never
// followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "os2/api/os2.h"
#include "os2/doscalls/kernel.h"
#include "os2/platform.h"

namespace {

std::string root;
// Every name the tree holds; a listing that shows any other has left the drive.
const std::set<std::string> kNames = {".", "..", "a", "b", "c", "up", "loop", "abs", "file"};

void Make(const std::string& path) { mkdir(path.c_str(), 0755); }

// The fuzzer ends the process through exit(): the tree goes with it.
void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/orbisect-fuzz-XXXXXX";
  root = mkdtemp(tmpl);
  std::atexit(RemoveRoot);
  Make(root + "/a");
  Make(root + "/a/b");
  Make(root + "/a/b/c");
  Make(root + "/b");
  if (symlink("..", (root + "/a/up").c_str()) != 0) abort();
  if (symlink(".", (root + "/a/b/loop").c_str()) != 0) abort();
  if (symlink("/", (root + "/abs").c_str()) != 0) abort();
  close(open((root + "/a/file").c_str(), O_CREAT | O_WRONLY, 0644));
  os2::Platform::Get().SetKernel(os2::dos::MakeLinuxKernel({root}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DosSelectDisk(3);
  DosChDir("\\", 0);
  // One path per line; a line "?" lists the current directory.
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (line == "?") {
      FILEFINDBUF ffb;
      HDIR hdir = HDIR_CREATE;
      USHORT cSearch = 1;
      USHORT rc = DosFindFirst("*.*", &hdir, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM, &ffb,
                               sizeof ffb, &cSearch, 0);
      while (rc == 0) {
        if (!kNames.count(ffb.achName)) abort();
        if (ffb.cchName != strlen(ffb.achName)) abort();
        cSearch = 1;
        rc = DosFindNext(hdir, &ffb, sizeof ffb, &cSearch);
      }
      if (rc != 0 && rc != ERROR_NO_MORE_FILES) abort();
      DosFindClose(hdir);
    } else {
      DosChDir(line.c_str(), 0);
    }
    if (end == input.size()) break;
  }
  return 0;
}
