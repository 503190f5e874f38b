// YHostMemory: the base of host addresses.
#include "YHostMemory.h"

unsigned char* YHostMemory::s_base = nullptr;
