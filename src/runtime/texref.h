// Texture records, and the table that gives them 32-bit references: primitives
// and file data hold these in place of pointers.
#pragma once

#include <cstdint>

struct D3DTextureListEntry; // the texture manager's entry
struct tag_S_Pal;           // a palette entry (render/pal.h)
using S_Pal = tag_S_Pal;

struct Texture {
    uint8_t u0, v0;  // top-left; 0, 0 here
    uint16_t clut;   // palette id
    uint8_t u1, v1;  // top-right: u0 + width - 1, v0
    uint16_t tpage;  // texture page word; bits 5-6 the semi-transparency mode
    uint8_t u2, v2;  // bottom-left: u0, v0 + height - 1
    uint8_t u3, v3;  // bottom-right: u1, v2
    uint32_t TexWin; // texture window command word
    uint16_t Usage;  // loaded regions whose texture list names this texture
    uint8_t InVRAM;  // 1 once created from a texture record
    uint8_t IsTiling;
    D3DTextureListEntry* d3dTexture;
    uint32_t Checksum;
    S_Pal* pPalette;
    uint16_t x, y; // packer position; carries no meaning here
    Texture* pNext;
    Texture* pPrevious;
    uint32_t TableRef; // slot in the texture table, 0 = none yet
};
using STexture = Texture;

// Texture table: 32-bit references for records (primitives hold these in
// place of pointers). 0 stands for no texture.
constexpr uint32_t kTextureTableSize = 16384;
// The record's reference, giving it a slot on first use; 0 for null or a full table.
uint32_t Texture_Ref(Texture* texture);
// The record of a reference; null for 0 or a free slot.
Texture* Texture_FromRef(uint32_t ref);
// Frees the record's slot; every record that had a reference calls this before it is freed.
void Texture_DropRef(Texture* texture);

// Tests: every slot free, as at program start.
void TexRef_ResetForTest();
