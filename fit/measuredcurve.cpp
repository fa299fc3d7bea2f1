#include "measuredcurve.h"
