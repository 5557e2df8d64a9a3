// The main window's state, zero at start.
#include "drives.h"

SHORT cxClient;
SHORT axColumn[3];
