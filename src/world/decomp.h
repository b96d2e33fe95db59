// Poses of hierarchical objects from raw ('*') and compressed (',') animations.
#pragma once

#include <cstdint>

#include "runtime/matrix.h"

class CSuper;

// Poses, one per part, of the object's current animation and frame; null when
// the object's animation data is refused (each kind of refusal reported once a
// region until the region is loaded again).
SMatrix* Decomp_GetAnimTransform(CSuper* super);
// The region's data was freed or replaced: its refusals are reported afresh,
// and an object's cache built for the old data is built again.
void Decomp_RegionReleased(int region);
void Decomp_ResetForTest();
// Decodes one channel of `frames` values to out, out + stride, ...; returns
// the byte after the channel.
const uint8_t* Decomp_DecodeChannel(const uint8_t* stream, int16_t* out, int stride, int frames);
// The same, never reading at or past `end` (the end of the memory the stream
// lies in): a delta read near it takes the missing bytes as zero, which never
// changes a value.
const uint8_t* Decomp_DecodeChannelBounded(const uint8_t* stream, int16_t* out, int stride, int frames,
                                           const uint8_t* end);
// Bytes one channel takes for `frames` values, up to the byte boundary after
// its last value; -1 when they pass `end`.
int Decomp_ChannelBytes(const uint8_t* stream, const uint8_t* end, int frames);
// True when animation k of a chunk (data and length) lies inside the chunk
// for a model of `parts` parts.
bool Decomp_AnimFits(const uint8_t* chunk, uint32_t bytes, uint32_t k, int parts, bool packed);
