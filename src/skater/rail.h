// The rail network the skaters grind on.
#pragma once

void Rail_Build();
void Rail_Cleanup();
void Rail_DeleteAll();
