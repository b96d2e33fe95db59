// Services of the game's main module used by the lower layers.
#pragma once

#include <cstdint>

// Replaces the pixels of the loaded texture with that checksum from a BMP file
// in the data folder's current sub-folder. 0 when no texture has the checksum
// or the file cannot be read, else 1.
int Main_DownloadTextureFile(uint32_t checksum, const char* fileName);
