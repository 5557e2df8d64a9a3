// The numbers the kernel calls give drives, and the size of a path on Linux.
#pragma once
#include <climits>
#include <cstddef>

#include "../api/os2types.h"

namespace os2::dos {

// Drive numbers: 1 is A:, 26 is Z:. Drives come from C: up; A: and B: stay floppy letters.
inline constexpr USHORT kDriveA = 1;
inline constexpr USHORT kDriveC = 3;
inline constexpr USHORT kDriveZ = 26;
inline constexpr std::size_t kDrivesCToZ = kDriveZ - kDriveC + 1;

inline constexpr bool IsDriveNumber(USHORT n) { return n >= kDriveA && n <= kDriveZ; }
inline constexpr char DriveLetter(USHORT n) { return static_cast<char>('A' + n - kDriveA); }
// 0 for anything but a letter, of either case.
inline constexpr USHORT DriveOfLetter(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? static_cast<USHORT>(c - 'A' + kDriveA) : 0;
}

// A path with its NUL, as long as Linux lets one be.
inline constexpr std::size_t kPathSize = PATH_MAX;

}  // namespace os2::dos
