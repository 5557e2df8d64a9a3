// The scanner benchmark's body: the directory named on the command line is scanned as drive C:
// with the program's own scanner (--threads N: as orbisect --threads N). Its last line: directories
// N units U unit-bytes B apparent-bytes A.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "os2/doscalls/kernel.h"
#include "os2/platform.h"
#include "tree/tree.h"

struct ScanFigures {
  double wall = 0, cpu = 0;  // seconds of the scan alone
  ULONGLONG units = 0;
  ULONGLONG cbApparent = 0;
  unsigned long long directories = 0;
  USHORT rcQuery = NO_ERROR;  // the allocation query's code, if it failed
};

// Scans drive C: (the kernel installed) from its root, as a pie window starts it; false if the
// scan failed (usLastRc tells why) or the drive answered no allocation query.
inline bool ScanDriveC(ScanFigures* pfig) {
  FSALLOCATE fsa;
  // Selected first: the drive about to be scanned waits its file system's whole deadline for
  // its figures, where any other drive is given a glance, too short on a loaded machine.
  DosSelectDisk(3);
  pfig->rcQuery = DosQFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fsa), sizeof fsa);
  if (pfig->rcQuery != NO_ERROR) return false;
  cbUnit = fsa.cSectorUnit * fsa.cbSector;
  DosChDir("\\", 0);
  auto* root = static_cast<PDIRNODE>(TreeAlloc(sizeof(DIRNODE)));
  if (!root) return false;
  root->pszName = nullptr;
  root->pnodeNext = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  std::clock_t c0 = std::clock();
  ULONGLONG total = ScanDirectory(root);
  pfig->cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  pfig->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  pfig->units = total;
  pfig->cbApparent = root->cbApparent;
  // Counted without recursion: a chain of any depth must not end the benchmark.
  pfig->directories = 0;
  std::vector<PDIRNODE> todo{root};
  while (!todo.empty()) {
    PDIRNODE n = todo.back();
    todo.pop_back();
    for (; n; n = n->pnodeNext) {
      ++pfig->directories;
      if (n->pnodeChild) todo.push_back(n->pnodeChild);
    }
  }
  FreeDirTree(root);
  return total != SCAN_FAILED;
}

inline int RunScanBench(const char* pszName, int argc, char** argv) {
  unsigned threads = 0;  // the program's default
  // --watched: a watcher waits for the scan, as the program's window does, so the scan's calls
  // are made where a file system that stops answering cannot hold it.
  if (argc >= 2 && std::strcmp(argv[1], "--watched") == 0) {
    os2::Platform::Get().SetProgressHook([](const os2::dos::ScanProgress&) { return true; });
    ++argv;
    --argc;
  }
  if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
    char* end = nullptr;
    unsigned long n = std::strtoul(argv[2], &end, 10);
    if (*end || n < 1 || n > os2::dos::kMostScanThreads) {
      std::fprintf(stderr, "%s: --threads takes 1 to %u\n", pszName, os2::dos::kMostScanThreads);
      return 2;
    }
    threads = static_cast<unsigned>(n);
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--watched] [--threads N] DIR\n", pszName);
    return 2;
  }
  auto kernel = os2::dos::MakeLinuxKernel({argv[1]}, threads);
  const os2::dos::Kernel* pk = kernel.get();
  os2::Platform::Get().SetKernel(std::move(kernel));
  ScanFigures fig;
  bool fOk = ScanDriveC(&fig);
  os2::dos::Kernel::HeldAhead held = pk->MostHeldAhead();
  if (fig.rcQuery != NO_ERROR) {
    std::fprintf(stderr, "%s: %s: allocation query failed (%u)\n", pszName, argv[1], fig.rcQuery);
    return 1;
  }
  // The scan alone, without the process's start: on standard error, so the last line stays.
  std::fprintf(stderr, "scan wall %.4f cpu %.4f held ahead at most %zu listings %zu bytes\n",
               fig.wall, fig.cpu, held.listings, held.bytes);
  if (!fOk) {
    std::fprintf(stderr, "%s: %s: scan failed (%u)\n", pszName, argv[1], usLastRc);
    return 1;
  }
  std::printf("directories %llu units %llu unit-bytes %lu apparent-bytes %llu\n", fig.directories,
              static_cast<unsigned long long>(fig.units), static_cast<unsigned long>(cbUnit),
              static_cast<unsigned long long>(fig.cbApparent));
  return 0;
}
