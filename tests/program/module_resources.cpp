// The program's windows run with its module, as start-up gives it to the executable.
#include "os2/api/pmres.h"

namespace {
const bool registered = (WinRegisterModuleResources(&resModule), true);
}  // namespace
