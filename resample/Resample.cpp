#include "resample/Resample.h"
