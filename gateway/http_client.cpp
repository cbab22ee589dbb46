// Placeholder until the form post lands.
#include "http_client.h"
