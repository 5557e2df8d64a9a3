// How many threads a scan reads with, from the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os2/doscalls/kernel.h"
#include "os2/startup/command_line.h"

namespace {

using os2::dos::CommandLine;
using os2::dos::ParseCommandLine;

// The edges are 0 and 17, just outside the range 1 to 16. The value of twenty digits is too big
// even for 64 bits, and must be refused and not wrapped into range; "2x" must not pass as 2.
TEST(StartupThreads, TheOptionTakesOneToTheMost) {
  struct Case {
    std::vector<std::string> args;
    CommandLine::Action action;
    // Zero stands for "not given", which is why it cannot also be a valid count. In the Fail rows
    // it is a filler that nothing compares.
    unsigned threads;
  } cases[] = {
      {{}, CommandLine::Action::Run, 0},
      {{"--threads", "1"}, CommandLine::Action::Run, 1},
      {{"--threads=16"}, CommandLine::Action::Run, 16},
      {{"--threads", "3", "/"}, CommandLine::Action::Run, 3},
      {{"--threads", "0"}, CommandLine::Action::Fail, 0},
      {{"--threads", "17"}, CommandLine::Action::Fail, 0},
      {{"--threads", "-1"}, CommandLine::Action::Fail, 0},
      {{"--threads", "2x"}, CommandLine::Action::Fail, 0},
      {{"--threads", ""}, CommandLine::Action::Fail, 0},
      {{"--threads=99999999999999999999"}, CommandLine::Action::Fail, 0},
      {{"--threads"}, CommandLine::Action::Fail, 0},
  };
  for (const auto& c : cases) {
    std::string what;
    for (auto& a : c.args) what += "[" + a + "]";
    CommandLine r = ParseCommandLine(c.args);
    EXPECT_EQ(r.action, c.action) << what;
    if (c.action == CommandLine::Action::Run) {
      EXPECT_EQ(r.threads, c.threads) << what;
    } else {
      EXPECT_EQ(r.exitCode, 2) << what;
      EXPECT_EQ(r.message.rfind("orbisect: ", 0), 0u) << what;
    }
  }
  // "--threads" after "--" is a directory's name.
  EXPECT_EQ(ParseCommandLine({"--", "--threads"}).action, CommandLine::Action::Fail);
  // The message shows why it failed: the word was tried as a drive, and not taken as an option
  // lacking its number.
  EXPECT_NE(ParseCommandLine({"--", "--threads"}).message.find("'--threads' as a drive"),
            std::string::npos);
  // The help tells of it.
  EXPECT_NE(ParseCommandLine({"--help"}).message.find("--threads N"), std::string::npos);
}

// The result depends on the machine, so only its bounds are tested: at least one thread, or
// nothing would be read, and no more than kBestScanThreads however many cores there are.
TEST(StartupThreads, TheDefaultIsTheCoresAtMostTheMost) {
  unsigned n = os2::dos::DefaultScanThreads();
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, os2::dos::kBestScanThreads);
}

}  // namespace
