// A module with its own copy of the system layer, as Kavrin has.
#include "kavrin/abi.h"
#include "os/module.h"

KAVRIN_EXPORT Os::ModuleHandle LoadFromProbe(const char* name) { return Os::LoadModule(name); }
