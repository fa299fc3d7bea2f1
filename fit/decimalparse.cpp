#include "decimalparse.h"
