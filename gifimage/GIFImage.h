// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The GIF library: reading, writing and converting GIF documents, colour reduction and dithering.

#include "gifimage/common/Errors.h"
#include "gifimage/document/ColorMap.h"
#include "gifimage/document/Defaults.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/Painter.h"
#include "gifimage/document/Registry.h"
#include "gifimage/format/GIFTypes.h"
#include "gifimage/format/StreamHelpers.h"
#include "gifimage/reduction/DIB.h"
