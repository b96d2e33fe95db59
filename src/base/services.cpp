/*
 * Holds the one table of services, whose entries do nothing or answer false until
 * Base_InstallServices replaces the whole table; entries left unset in the new table are the
 * defaults again.
 */
#include "base/services.h"

#include "platform/reset.h"

namespace base_default {
void UpdateLoadingBar() {}
void StopMovie() {}
bool InLevelMoviePlaying() { return false; }
void SaveSongPosition(const SongPosition&) {}
bool SpoolHeadInUse() { return false; }
void LightAdded() {}
void DisplayService() {}
} // namespace base_default

namespace {
SBaseServices gServices;
} // namespace

void Base_InstallServices(const SBaseServices& services) { gServices = services; }
const SBaseServices& BaseServices() { return gServices; }
void BaseServices_ResetForTest() { gServices = SBaseServices{}; }
CORVEL_RESET("base services", 680, BaseServices_ResetForTest)
