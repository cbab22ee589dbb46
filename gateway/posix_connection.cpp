// Placeholder until the socket layer lands.
#include "connection.h"
