// The level's small sprite alphabet for tests: 41 glyphs, each a texture
// record whose palette number is its index (so drawn text reads back), 6
// texels wide ('-', glyph 30, 2) and 7 high.
#pragma once

#include <cstdint>
#include <vector>

#include "render/texture.h"
#include "world/spool.h"
#include "world/spritetext.h"

class SpriteGlyphs {
public:
    static constexpr int kCount = 41;

    // Installs the set (with the texture hash emptied first and the string queue empty).
    void start()
    {
        Spool_InitTextureHash();
        Font_Reset();
        for (int i = 0; i < kCount; ++i) {
            Texture* t = Spool_NewTextureNode(0x1000u + uint32_t(i));
            const int w = i == 30 ? 2 : 6;
            t->u0 = uint8_t(i), t->v0 = 10;
            t->u1 = uint8_t(i + w), t->v1 = 10;
            t->u2 = uint8_t(i), t->v2 = 17;
            t->u3 = uint8_t(i + w), t->v3 = 17;
            t->clut = uint16_t(i);
            frames_[i] = SSpriteFrame{0, 0, uint8_t(w), 7, Texture_Ref(t)};
            nodes_.push_back(t);
        }
        Font_SetGlyphsForTest(frames_, kCount);
    }
    void stop()
    {
        Font_SetGlyphsForTest(nullptr, 0);
        for (Texture* t : nodes_)
            Spool_DeleteTextureNode(t);
        nodes_.clear();
        Spool_InitTextureHash();
    }
    const std::vector<Texture*>& nodes() const { return nodes_; }

private:
    SSpriteFrame frames_[kCount]{};
    std::vector<Texture*> nodes_;
};
