// Placeholder until MD5 lands.
#include "md5.h"
