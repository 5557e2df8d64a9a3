// The command line the platform reads before the program's main runs.
#pragma once
#include <string>
#include <vector>

namespace os2::dos {

struct CommandLine {
  enum class Action { Run, Help, Version, Fail, Export };
  Action action = Action::Run;
  std::vector<std::string> directories;  // the drives, C: first
  unsigned threads = 0;                  // --threads N; 0: the machine's default
  std::vector<std::string> scanFiles;    // drives after the others, each a scan file's tree
  std::string exportTo;                  // --export FILE: scan the one operand into FILE
  std::string message;                   // what to print for Help, Version and Fail
  int exitCode = 0;                      // for everything but Run
};

// args without the program's own name. Every directory is checked here, so an unusable one
// stops the start before anything is opened.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// (scan_operands.cpp) Operands that are regular files move from directories to scanFiles;
// false with message on one that is no scan file.
bool TakeScanFiles(CommandLine& c);
// The command line of --export: its one operand, a directory or a scan file, checked.
CommandLine ExportCommand(CommandLine c);

}  // namespace os2::dos
