#pragma once
// The GIF library: reading, writing and converting GIF documents, colour reduction and dithering.

#include "gifimage/format/Defaults.h"
#include "gifimage/format/Errors.h"
#include "gifimage/reduction/DIB.h"
