// The figures a pie shows of its directories: space allocated, lengths or numbers of entries, as
// the main window's menu selects.
#pragma once
#include <cstddef>

#include "../os2/api/os2.h"
#include "../tree/tree.h"

// What NodeFigure is to give the pies: units, lengths or counts.
USHORT ShownFigure(void);
// The figure every pie shows of a node, as fApparent selects.
ULONGLONG ShownSize(PDIRNODE pnode);
// A figure the pies show (ShownSize, or a sum of them) in bytes, or the count itself.
ULONGLONG ShownBytes(USHORT usDrive, ULONGLONG cShown);
// The same as text: "3.13 GiB on disk", "40.0 GiB apparent", "12,345 files".
void FormatShown(USHORT usDrive, ULONGLONG cShown, char* psz, size_t cch);
// Directories anywhere below pnode.
ULONGLONG CountDirsBelow(PDIRNODE pnode);
