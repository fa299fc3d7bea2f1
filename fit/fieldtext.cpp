#include "fieldtext.h"
