#include "onediode.h"
