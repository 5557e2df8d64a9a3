// QDirStat's cache file from arbitrary bytes: a fault with its place, or a sound tree.
#include "scan_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return scanfuzz::Run(os2::scanfile::ReadQDirStat, data, size);
}
