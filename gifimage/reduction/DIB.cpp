#include "gifimage/reduction/DIB.h"
