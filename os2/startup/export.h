// --export: a scan written as ncdu's JSON export, with no display.
#pragma once
#include "command_line.h"

namespace os2::dos {

// The exit code: 0 written, 1 failed, 130 stopped by the user; FILE is whole or not there.
int RunExport(const CommandLine& c, const char* version);

}  // namespace os2::dos
