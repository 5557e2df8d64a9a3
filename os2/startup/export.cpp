// The headless path: the scanner of the drives, or a scan file's reader, into an export file.
// Progress goes to standard error while it is a terminal; Ctrl+C stops the scan and the file
// written so far goes, so a regular FILE is either whole or untouched.
#include "export.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "../doscalls/kernel.h"
#include "../platform.h"
#include "../scanfile/export.h"
#include "../scanfile/readers.h"
#include "../scanfile/walk.h"
#include "../scanfile/write_ncdubin.h"

namespace os2::dos {

namespace {

volatile int gStop = 0;  // a sig_atomic_t
static_assert(sizeof(sig_atomic_t) == sizeof(int));

void OnStop(int) { gStop = 1; }

// SIGINT, SIGTERM and SIGHUP (its terminal gone) stop the scan at its next entry, so that a
// file made by name beside FILE is removed; the handlers go when the export ends.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &sa, &old_[i]);
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  static constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
  struct sigaction old_[kCount] {};
};

std::string Where(const std::string& to) { return to == "-" ? "standard output" : to; }

int Stopped(const CommandLine& c) {
  std::fprintf(stderr, "orbisect: stopped; %s not written\n", Where(c.exportTo).c_str());
  return 130;
}

// The writer, stopped by Ctrl+C as the scan is.
class Stoppable final : public scanfile::Sink {
 public:
  explicit Stoppable(scanfile::Sink& w) : w_(w) {}
  bool Directory(const scanfile::Entry& e) override { return !gStop && w_.Directory(e); }
  bool File(const scanfile::Entry& e) override { return !gStop && w_.File(e); }
  bool End() override { return !gStop && w_.End(); }
  std::string why() const override { return gStop ? "stopped" : w_.why(); }

 private:
  scanfile::Sink& w_;
};

// The scan file read into writer, its facts into facts: 0, or the exit code.
int ExportScanFile(const CommandLine& c, scanfile::Sink& writer, scanfile::Facts& facts) {
  const std::string& from = c.scanFiles[0];
  scanfile::Fault fault;
  Stoppable sink(writer);
  if (scanfile::ReadScanFile(from, sink, facts, fault)) return 0;
  if (gStop) return Stopped(c);
  std::fprintf(stderr, "orbisect: cannot read the scan file '%s': %s\n", from.c_str(),
               scanfile::Describe(fault).c_str());
  return 1;
}

// Ctrl+C at the next entry; on a terminal, the counts so far, at most five times a second.
ProgressHook ProgressOnStderr(bool tty) {
  return [tty, last = std::chrono::steady_clock::now()](const ScanProgress& p) mutable {
    if (gStop) return false;
    if (tty && (p.entries & 255) == 0) {
      auto now = std::chrono::steady_clock::now();
      if (now - last > std::chrono::milliseconds(200)) {
        last = now;
        std::fprintf(stderr, "\r\033[Korbisect: %llu directories, %llu entries", p.listings,
                     p.entries);
      }
    }
    return true;
  };
}

// Why the walk ended before the root's end, as the user reads it.
int WalkFailed(const CommandLine& c, const scanfile::Output& out,
               const scanfile::WalkResult& result, const char* pszRoot) {
  if (result.rc == ERROR_INTERRUPT || gStop) return Stopped(c);
  if (!out.error().empty())
    std::fprintf(stderr, "orbisect: cannot write '%s': %s\n", c.exportTo.c_str(),
                 out.error().c_str());
  else if (result.rc == ERROR_NOT_ENOUGH_MEMORY)
    std::fprintf(stderr, "orbisect: not enough memory to scan '%s'\n", pszRoot);
  else
    std::fprintf(stderr, "orbisect: the scan of '%s' failed (%u)\n", pszRoot, result.rc);
  return 1;
}

// The directory operand scanned as a drive into writer: 0, or the exit code.
int ExportScan(const CommandLine& c, const scanfile::Output& out, scanfile::Sink& writer) {
  Platform& platform = Platform::Get();
  const bool tty = isatty(STDERR_FILENO) == 1;
  platform.SetProgressHook(ProgressOnStderr(tty));
  std::unique_ptr<Kernel> kernel = MakeLinuxKernel({c.directories[0]}, c.threads);
  FSROOT root{};
  if (USHORT rc = kernel->QFSInfo(3, FSIL_ROOT, reinterpret_cast<PBYTE>(&root), sizeof root)) {
    std::fprintf(stderr, "orbisect: cannot scan '%s' (%u)\n", c.directories[0].c_str(), rc);
    return 1;
  }
  scanfile::WalkResult result;
  bool ok = scanfile::WalkKernel(*kernel, root.szRoot, writer, result);
  platform.SetProgressHook({});
  kernel.reset();
  if (tty) std::fputs("\r\033[K", stderr);
  if (!ok) return WalkFailed(c, out, result, root.szRoot);
  if (result.unread)
    std::fprintf(stderr, "orbisect: %llu directories could not be read whole\n",
                 static_cast<unsigned long long>(result.unread));
  return 0;
}

}  // namespace

int RunExport(const CommandLine& c, const char* version) {
  StopSignals signals;
  gStop = 0;
  SetStartExclusions(c.exclude);
  scanfile::Output out;
  out.SetStop(&gStop);
  std::string error;
  if (!out.Open(c.exportTo, error)) {
    if (gStop) return Stopped(c);
    std::fprintf(stderr, "orbisect: cannot write '%s': %s\n", c.exportTo.c_str(), error.c_str());
    return 1;
  }
  scanfile::Facts facts;
  scanfile::NcduWriter json(out, version, &facts);
  scanfile::NcduBinWriter binary(out);
  const bool toBinary = scanfile::IsBinaryExportName(c.exportTo);
  scanfile::Sink& writer = toBinary ? static_cast<scanfile::Sink&>(binary) : json;

  const int rc =
      c.scanFiles.empty() ? ExportScan(c, out, writer) : ExportScanFile(c, writer, facts);
  if (rc != 0) return rc;
  if (!(toBinary ? binary.Finish() : json.Finish()) || !out.Commit(error)) {
    std::fprintf(stderr, "orbisect: cannot write '%s': %s\n", c.exportTo.c_str(),
                 (error.empty() ? out.error() : error).c_str());
    return 1;
  }
  if (!out.notice().empty()) std::fprintf(stderr, "orbisect: %s\n", out.notice().c_str());
  return 0;
}

}  // namespace os2::dos
