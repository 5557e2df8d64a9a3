// A test's temporary directory removed even when the test is stopped from outside (Ctrl+C,
// ctest's stop, a closed terminal), where no TearDown or destructor runs.
#pragma once
#include <string>

namespace os2::test {

// The directory removed if SIGINT, SIGTERM or SIGHUP ends the process; "" forgets it. One at a
// time: a test process holds one fixture's directory.
void RemoveOnStop(const std::string& path);

}  // namespace os2::test
