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
