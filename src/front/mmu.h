// The memory-card manager.
#pragma once

void MMU_InitCards();
void MMU_StopCards();
