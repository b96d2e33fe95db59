#include "support/reset.h"

#include "platform/reset.h"

// Every module registers its own reset beside its state; the registry runs
// those of the modules this program links, highest rank first.
void ResetAllForTest() { plat::RunResets(); }
