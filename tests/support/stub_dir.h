// A directory of its own put first on PATH for stub programs, removed with PATH restored.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "temp_cleanup.h"

namespace os2::test {

class StubDir {
 public:
  StubDir() {
    char szTemplate[] = "/tmp/orbisect-stub-XXXXXX";
    if (mkdtemp(szTemplate) == nullptr) ADD_FAILURE() << "no temporary directory";
    path = szTemplate;
    RemoveOnStop(path);
    const char* pszPath = getenv("PATH");
    oldPath_ = pszPath ? pszPath : "";
    setenv("PATH", (path.string() + ":" + oldPath_).c_str(), 1);
  }
  ~StubDir() {
    setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    RemoveOnStop("");
  }
  StubDir(const StubDir&) = delete;
  StubDir& operator=(const StubDir&) = delete;

  // PATH holding this directory alone.
  void Only() { setenv("PATH", path.c_str(), 1); }

  // The file a stub writes (whole, by renaming it into place) once it has run; a stub runs on
  // its own, so this waits for it, up to 10 s.
  std::string WaitFor(const std::string& name) {
    const std::filesystem::path file = path / name;
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path path;

 private:
  std::string oldPath_;
};

}  // namespace os2::test
