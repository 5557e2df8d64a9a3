// The command line's scan files: operands that are regular files become drives of their own,
// and --export's operand, a directory or a scan file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../scanfile/readers.h"
#include "command_line.h"

namespace os2::dos {

namespace {

// Only what the file's first bytes tell: the whole is read when its drive is first surveyed.
bool CheckScanFile(const std::string& path, std::string& message) {
  scanfile::Input in;
  std::string error;
  if (!in.Open(path, error)) {
    message = "cannot use '" + path + "' as a drive: " + error;
    return false;
  }
  if (scanfile::Sniff(in) == scanfile::Format::Unknown) {
    message = "cannot use '" + path + "' as a drive: " +
              (in.failed() ? in.error()
                           : std::string("neither a directory nor a scan file (ncdu JSON, "
                                         "QDirStat cache)"));
    return false;
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool TakeScanFiles(CommandLine& c) {
  std::vector<std::string> dirs;
  for (std::string& d : c.directories) {
    if (!IsRegularFile(d)) {
      dirs.push_back(std::move(d));
      continue;
    }
    if (!CheckScanFile(d, c.message)) return false;
    c.scanFiles.push_back(std::move(d));
  }
  c.directories = std::move(dirs);
  return true;
}

CommandLine ExportCommand(CommandLine c) {
  auto fail = [](std::string m) {
    CommandLine f;
    f.action = CommandLine::Action::Fail;
    f.message = "orbisect: " + std::move(m) + "\n";
    f.exitCode = 2;
    return f;
  };
  if (c.directories.size() != 1)
    return fail("--export takes one directory or scan file, not " +
                std::to_string(c.directories.size()));
  const std::string& what = c.directories[0];
  if (IsRegularFile(what)) {
    std::string message;
    if (!CheckScanFile(what, message)) return fail(message);
    c.scanFiles = {what};
    c.directories.clear();
  } else {
    int fd = open(what.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail("cannot scan '" + what + "': " + std::strerror(errno));
    close(fd);
  }
  c.action = CommandLine::Action::Export;
  return c;
}

}  // namespace os2::dos
