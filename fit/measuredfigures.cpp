#include "measuredfigures.h"
