// Scans the directory named on the command line as drive C: with the program's own scanner,
// for timing against du. Its last line: directories N units U unit-bytes B.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "drives/drives.h"
#include "os2/doscalls/kernel.h"
#include "os2/platform.h"
#include "tree/tree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_bench DIR\n");
    return 2;
  }
  os2::Platform::Get().SetKernel(os2::dos::MakeLinuxKernel({argv[1]}));
  FSALLOCATE fsa;
  USHORT rc = DosQFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fsa), sizeof fsa);
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "scan_bench: %s: allocation query failed (%u)\n", argv[1], rc);
    return 1;
  }
  cbUnit = fsa.cSectorUnit * fsa.cbSector;
  DosSelectDisk(3);
  DosChDir("\\", 0);
  auto* root = static_cast<PDIRNODE>(TreeAlloc(sizeof(DIRNODE)));
  if (!root) return 1;
  root->pszName = nullptr;
  root->pnodeNext = nullptr;
  ULONGLONG total = ScanDirectory(root);
  if (total == SCAN_FAILED) {
    std::fprintf(stderr, "scan_bench: %s: scan failed (%u)\n", argv[1], usLastRc);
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
