// The platform layer: one include for the whole window-system interface.
#pragma once

#include "types.h"
#include "kernel.h"
#include "user.h"
#include "gdi.h"
