// The console's CD library: commands do nothing, positions are not filled in.
#pragma once

struct CdlLOC; // a CD position; never written here

int CdControlF(unsigned char command, const unsigned char* parameter);
int CdIntToPos(int sector, CdlLOC* position);
