// Writes a 16-bit RGB565 surface as a PNG (uncompressed deflate), so golden
// frames can be looked at outside the test. Never into the checkout.
#pragma once

#include <cstdint>
#include <string>

namespace plat {
class Surface;
}

// Writes width x height pixels of the surface to path; false on failure.
bool DumpSurfacePng(const plat::Surface* surface, int width, int height, const std::string& path);
// The same for width x height RGB565 pixels packed row after row.
bool DumpPixelsPng(const uint16_t* pixels, int width, int height, const std::string& path);
