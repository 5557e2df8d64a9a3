// The tree's allocator: a count of the blocks held, and a failure injected at the nth request so
// tests can reach every out-of-memory path.
#include <cstdlib>

#include "tree.h"

static unsigned cAllocToFail;
static long cHeld;

void* TreeAlloc(size_t cb) {
  if (cAllocToFail != 0 && --cAllocToFail == 0) return nullptr;
  void* pv = malloc(cb);
  if (pv != nullptr) cHeld++;
  return pv;
}

void TreeFree(void* pv) {
  if (pv == nullptr) return;
  cHeld--;
  free(pv);
}

void FailTreeAlloc(unsigned nth) { cAllocToFail = nth; }

long TreeAllocsHeld(void) { return cHeld; }
