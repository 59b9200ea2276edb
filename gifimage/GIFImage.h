#pragma once
// The GIF library: reading, writing and converting GIF documents, colour reduction and dithering.

#include "gifimage/format/Defaults.h"
#include "gifimage/format/Errors.h"
#include "gifimage/reduction/DIB.h"
#include "gifimage/format/GIFTypes.h"
#include "gifimage/format/StreamHelpers.h"
#include "gifimage/format/ColorMap.h"
#include "gifimage/format/GIFItem.h"
#include "gifimage/format/Extensions.h"
#include "gifimage/format/Registry.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/Painter.h"
