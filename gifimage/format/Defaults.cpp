#include "gifimage/format/Defaults.h"
