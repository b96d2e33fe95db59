// Trigger files and the objects, command points and restart points they create.
#pragma once

void Trig_ParseNodes();
void Trig_DoRestart();
void Trig_FreeCommandPoints();
void Trig_UnloadFile();
void Trig_ClearRestartPoints();
