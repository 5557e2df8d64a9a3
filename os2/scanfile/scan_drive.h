// Scan files as drives: each file's tree read into the in-memory kernel, and a kernel that
// puts those drives beside the Linux kernel's.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../doscalls/loaded_kernel.h"
#include "scan_tree.h"

namespace os2::scanfile {

// Reads the scan file path into drive of kernel, replacing what the drive held; on failure the
// drive is left out of the map, with fault. The drive's volume: units of a byte, as many as the
// tree holds, none free; its label from the file's name.
// How far a reading has come, told by the thread that reads to the one that shows it; stop
// ends the reading at its next few thousand entries.
struct LoadProgress {
  std::atomic<uint64_t> entries{0}, directories{0};
  std::atomic<uint64_t> bytes{0};  // of the file itself (compressed, for a compressed one)
  std::atomic<bool> stop{false};
};

bool LoadScanFile(dos::LoadedKernel& kernel, USHORT drive, const std::string& path, Facts& facts,
                  Fault& fault, LoadProgress* progress = nullptr);

// The fly-over's line of where a scan came from: "FILE, ncdu 1.18, 2026-12-26 02:40 UTC".
std::string Provenance(const std::string& path, const Facts& facts);

// The label a file gives its drive: its name without the scan files' endings, cut to 11 bytes
// ("stdin" for "-").
std::string LabelOf(const std::string& path);
// The file as a message names it: "-" is "standard input".
std::string Shown(const std::string& path);

// The drives of host and, after them, one per scan file (the letters after the highest drive
// host has at the first survey). Each file is read on a thread of its own, from the first
// survey on, its drive listed meanwhile as being read (no figures yet; its fly-over says how
// far); selecting it waits for the reading, telling the watcher how far it has come. A file is
// read again at a survey or a selection of its drive when it changed, a pipe never (a survey
// tells so); a fault is told through the platform's notice and leaves its drive out until the
// file is sound.
std::unique_ptr<dos::Kernel> MakeDriveMapKernel(std::unique_ptr<dos::Kernel> host,
                                                std::vector<std::string> files);

}  // namespace os2::scanfile
