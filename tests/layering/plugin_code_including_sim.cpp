// Plugin code that reaches into the stand-in server. It must not compile: the plugin's targets
// see src/ (its own code and the host's headers) and nothing of sim/.
#include "host/ark_api.h"
#include "sim/host/host.h"
