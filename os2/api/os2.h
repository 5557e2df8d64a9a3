// The whole platform face, as the program includes it.
#pragma once
#include "doscalls.h"
#include "os2types.h"
#include "pmgpi.h"
#include "pmres.h"
#include "pmwin.h"
