#include "platform/Bitmap.h"
#include "platform/Errors.h"

void TBitmap::LoadFromStream(TStream&) { throw EInvalidGraphic(SInvalidBitmap); }
void TBitmap::SaveToStream(TStream&) { throw EWriteError(SWriteError); }
