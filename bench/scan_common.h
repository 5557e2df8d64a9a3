// The scanner benchmark's body: the directory named on the command line is scanned as drive C:
// with the program's own scanner. Its last line: directories N units U unit-bytes B.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "drives/drives.h"
#include "os2/doscalls/kernel.h"
#include "os2/platform.h"
#include "tree/tree.h"

inline int RunScanBench(const char* pszName, int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", pszName);
    return 2;
  }
  os2::Platform::Get().SetKernel(os2::dos::MakeLinuxKernel({argv[1]}));
  FSALLOCATE fsa;
  USHORT rc = DosQFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fsa), sizeof fsa);
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "%s: %s: allocation query failed (%u)\n", pszName, argv[1], rc);
    return 1;
  }
  cbUnit = fsa.cSectorUnit * fsa.cbSector;
  DosSelectDisk(3);
  DosChDir("\\", 0);
  auto* root = static_cast<PDIRNODE>(TreeAlloc(sizeof(DIRNODE)));
  if (!root) return 1;
  root->pszName = nullptr;
  root->pnodeNext = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  std::clock_t c0 = std::clock();
  ULONGLONG total = ScanDirectory(root);
  double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The scan alone, without the process's start: on standard error, so the last line stays.
  std::fprintf(stderr, "scan wall %.4f cpu %.4f\n", wall, cpu);
  if (total == SCAN_FAILED) {
    std::fprintf(stderr, "%s: %s: scan failed (%u)\n", pszName, argv[1], usLastRc);
    FreeDirTree(root);
    return 1;
  }
  unsigned long long nodes = 0;
  std::vector<PDIRNODE> todo{root};
  while (!todo.empty()) {
    PDIRNODE n = todo.back();
    todo.pop_back();
    for (; n; n = n->pnodeNext) {
      ++nodes;
      if (n->pnodeChild) todo.push_back(n->pnodeChild);
    }
  }
  std::printf("directories %llu units %llu unit-bytes %lu\n", nodes,
              static_cast<unsigned long long>(total), static_cast<unsigned long>(cbUnit));
  FreeDirTree(root);
  return 0;
}
