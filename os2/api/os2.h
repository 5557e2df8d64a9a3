// The whole platform face, as the program includes it.
#pragma once
#include "os2types.h"
#include "pmwin.h"
#include "pmgpi.h"
#include "doscalls.h"
#include "pmres.h"
