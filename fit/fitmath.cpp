#include "fitmath.h"
