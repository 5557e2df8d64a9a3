// Where a pie's directory lives on the host: the path a user can open or copy.
#pragma once
#include <cstddef>

#include "../os2/api/os2.h"
#include "../tree/tree.h"

// The host path of the shown directory, or of its child pnodeChild when that is not null.
void RealPathOf(USHORT usDrive, PDIRNODE pnodeChild, char* psz, size_t cch);
