// The platform layer: one include for the whole window-system interface.
#pragma once

#include "gdi.h"
#include "kernel.h"
#include "mmsystem.h"
#include "storage.h"
#include "types.h"
#include "user.h"
