#include "skater/panel.h"

#include "base/standin.h"

// The panel arrives with the skater; until then nothing is counted.
void Panel_CountGoalObject() {}

// No panel is shown yet.
void Panel_Init() { StandIn_Note("Panel_Init"); }
void Panel_Update() { StandIn_Note("Panel_Update"); }
void Panel_Display() { StandIn_Note("Panel_Display"); }
void Panel_Uninit() { StandIn_Note("Panel_Uninit"); }
void Panel_DrawVerticalGauge(int, int, int, int, int, uint32_t, uint32_t) { StandIn_Note("Panel_DrawVerticalGauge"); }
void CPanelData::StartFallingText() { StandIn_Note("CPanelData::StartFallingText"); }

// No trick is stacked, banked or dropped yet.
void CPanelData::AddTrick(const char*, int, int, int, int) { StandIn_Note("CPanelData::AddTrick"); }
void CPanelData::BuildTrickString() {}
int CPanelData::ComboTotal() { return 0; }
void CPanelData::LandTricks() {}
void CPanelData::DropTricks() {}
void Panel_StartCombo(CPelko*) {}
void Panel_LandCombo(CPelko*) {}
void Panel_DropCombo(CPelko*) { StandIn_Note("Panel_DropCombo"); }
void Panel_TweakTrick(CPelko*, int) {}
void Panel_SetPlayerNum(int, CPelko*) {}
