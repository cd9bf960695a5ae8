#include "engine/ports.h"

#include "host/plugin.h"

void OpenPorts(Plugin&) {}

void ClosePorts(Plugin&) {}

const char* PortLabelForHostPort(Plugin&, uint32_t) { return nullptr; }
