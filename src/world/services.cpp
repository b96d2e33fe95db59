#include "world/services.h"

#include "platform/reset.h"

namespace world_default {
bool ContestLevel() { return false; }
void CensusWalk(void (*)(const SCensusHold&, void*), void*) {}
void EndRun() {}
// Leaves out unwritten, so the false result must be checked before reading it.
bool GapRecord(int, STrigGap*) { return false; }
int GoalSlotOfType(int, int*, const char**) { return -1; }
void CareerLevelStart() {}
uint8_t* LevelFlags() { return nullptr; }
const uint16_t* LevelGoals() { return nullptr; }
uint8_t* FirstPlayerLevelFlags() { return nullptr; }
int FirstPlayerLevelGoals() { return 0; }
bool GoalOfTypeDone(int) { return false; }
bool IsMoneyCollected(int) { return false; }
void CollectMoney(int, int) {}
void CountGoalPickup() {}
void AwardGoalOfType(int) {}
uint32_t GoalPickupModel() { return 0; }
void ClearTracks() {}
void AddTrack(const char*) {}
void DrawGetReady() {}
void StartHeatIntro() {}
bool IntroView(CVector*, CSVector*) { return false; }
void ReplayStart(CPelko*, int, int, int) {}
int ReplayMode(CPelko*) { return 0; }
bool ReplayPlaying() { return false; }
void ReplayUpdateRecord(CPelko*) {}
void ReplayUpdatePlayback(CPelko*) {}
void ReplayRecordBodyPart(CPelko*, int) {}
void ReplayRecordTrickObHit(int, int) {}
int PlayerSkater(int) { return 0; }
int PlayerCustomSlot(int) { return 0; }
bool TrickProgress(int, int, STrickProgress*) { return false; }
void GiveTrick(int, int, int) {}
void SetAssignedTrick(int, int, int, int) {}
bool SetSpecialTrick(int, int, int, int) { return true; }
// Writes the count as well as returning null, so a loop bounded by it runs zero times.
const char* const* const* LogoLists(int* count)
{
    *count = 0;
    return nullptr;
}
int DownloadTextureFile(uint32_t, const char*) { return 0; }
bool SkaterInfo(int, SPelkoSkaterInfo*) { return false; }
const int8_t* StatPoints(int, int) { return nullptr; }
bool VibrationOn(int) { return false; }
bool BloodOn() { return false; }
bool AutokickOn(int) { return true; }
bool ComboDisplayOn() { return true; }
bool TagRunning() { return false; }
void TagUpdate() {}
int TagStatMod(CPelko*, int, int value) { return value; }
} // namespace world_default

namespace {
// Its initialisers are all function addresses, so it is ready before dynamic initialisation runs.
SWorldServices gServices;
} // namespace

// Replaces, never merges: installing a table with only bloodOn set puts an earlier tagRunning back
// to its default.
void World_InstallServices(const SWorldServices& services) { gServices = services; }
const SWorldServices& WorldServices() { return gServices; }
void WorldServices_ResetForTest() { gServices = SWorldServices{}; }
CORVEL_RESET("world services", 700, WorldServices_ResetForTest)
