// Pictures in the 2D layer: BMP files become texture entries drawn as one
// textured quad in the 512 by 240 design space (Image, SlicedImage2, Sprite2,
// RotateSprite), full-screen backgrounds drawn as a grid of pre-transformed
// quads (D3DSprite), the small 2D primitives sharing a running table position,
// and the replacement of a level texture's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/cclass.h"
#include "render/texture.h"

class D3DSprite;
struct D3DTextureListEntry;
struct P_TAG;
struct RECT16;
namespace plat {
struct Rect;
}

// What other modules read, as at program start.
struct SImageState {
    // A freshly created texture entry on its way to the image that adopts it.
    D3DTextureListEntry* pPendingTextureEntry = nullptr;
    // Entry of OT3D the next Draw2D_AddRect / Draw2D_AddArea goes to.
    int Draw2DOrder = 4096;
    // Every D3DSprite alive, so closing the program can give their surfaces
    // back from whatever screen it closes in.
    std::vector<D3DSprite*> LiveSprites;
};
extern SImageState gImage;

extern D3DTextureListEntry*& pPendingTextureEntry;
extern int& Draw2DOrder;

class Image : public CClass {
public:
    Image() = default;
    ~Image() override = default;
    virtual void draw(int, int) {}

    uint8_t mSemiTrans = 0;
    uint8_t mShaded = 0;
    int mBlendMode = 0;
    uint8_t mR = 128, mG = 128, mB = 128;
    uint8_t mXAlign = 0; // 0 left, 1 centre, other right
    uint8_t mYAlign = 0; // 0 top, 1 centre, other bottom
    int mScale = 4096;
};

class SlicedImage2 : public Image {
public:
    SlicedImage2();
    SlicedImage2(void* pixels, int width, int height, int sliceWidth, int sliceHeight, unsigned char bpp, short clut);
    ~SlicedImage2() override;

    void init(void* pixels, int width, int height, int sliceWidth, int sliceHeight, unsigned char bpp, short clut);
    // Adopts pPendingTextureEntry in place of the current entry; the argument is unused.
    virtual void loadPixels(void* pixels);
    using Image::draw;
    virtual void draw(int x, int y, int far);

    int getWidth() const { return mWidth * mScale >> 12; }
    int getHeight() const { return mHeight * mScale >> 12; }
    // Video-memory housekeeping of the console: nothing to do here.
    void removeFromMemory() {}
    void addToVRAM() {}
    void removeFromVRAM() {}
    void setInVRAM() {}

    Texture mTexture{};
    void* mpData = nullptr;
    int16_t mWidth = 0, mHeight = 0;
    int16_t mSliceWidth = 0, mSliceHeight = 0;
    int16_t mVRAMX = 0, mVRAMY = 0;
    uint8_t mInMemory = 0;
    uint8_t mInVRAM = 0;
    int mPixelShift = 0;
    int16_t mClut = 0;

protected:
    // Fills a textured quad's common fields (texture coordinates, colour,
    // code, page, palette, texture) for this picture.
    void fillQuad(struct POLY_FT4* p);
    void adopt();
};

class Sprite2 : public SlicedImage2 {
public:
    Sprite2() = default;
    Sprite2(char* bmpPath, int addToVRAM, int sliceWidth, int sliceHeight);
    // From a BMP image already in memory; the caller keeps it. The image must
    // hold imageBytes bytes (the default trusts its headers).
    Sprite2(char* bmpImage, int addToVRAM, int sliceWidth, int sliceHeight, size_t imageBytes);
    // A picture already in video memory: not available here; stays inert.
    Sprite2(const RECT16* vramRect, short clut);
    // Replaces the picture by another BMP image (bmpImage) of the same size.
    // An image of another size is reported and refused: the old picture stays.
    void loadPixels(void* bmpImage) override;
    // The same for an image of imageBytes bytes; true when it was taken.
    bool loadPixelsBounded(char* bmpImage, size_t imageBytes);
    void GrayClut();

protected:
    void load(bool ok, int width, int height, int depth, short clut, int addToVRAM, int sliceWidth, int sliceHeight);
};

class RotateSprite : public Sprite2 {
public:
    RotateSprite(char* bmpPath, int addToVRAM, int sliceWidth, int sliceHeight);
    RotateSprite(char* bmpImage, int addToVRAM, int sliceWidth, int sliceHeight, size_t imageBytes);
    RotateSprite(const RECT16* vramRect, short clut);
    using SlicedImage2::draw;
    // angle in 4096ths of a turn; counter-clockwise on the screen.
    void draw(int x, int y, int angle) override;

    uint8_t mAspectMode = 1;
};

class D3DSprite {
public:
    // bmpImage: an 8-bit BMP image in a memory-manager block, taken over and freed.
    D3DSprite(char* bmpImage, bool doubleHeight, bool inFront);
    ~D3DSprite();
    D3DSprite(const D3DSprite&) = delete;
    D3DSprite& operator=(const D3DSprite&) = delete;
    void Draw(P_TAG* ot, float x, float y);

    D3DTextureListEntry* mpTexEntry = nullptr;
    D3DTextureListEntry* mpSlices = nullptr;
    plat::Rect* mpRects = nullptr;
    int mNumSlices = 0;
    Texture* mpTextures = nullptr;
    bool mDoubleHeight = false;
    float mDepth = 0.02f;
};

// Deletes every D3DSprite alive: the program is closing, and the screen that
// owns them (in the game heap, given back whole) will not.
void D3DSprite_ReleaseAll();

// Loads a BMP file through the file channel into a pending texture entry.
// Returns 1 on success; on failure 0 with zero sizes and no pending entry.
int Image_LoadBMP(char* path, int* pixels, int* width, int* height, short* clut, int* depth);
// The same from a BMP image of imageBytes bytes in memory.
int Image_ReadBMP(const char* bmpImage, size_t imageBytes, int* width, int* height, short* clut, int* depth);

void Draw2D_AddRect(int x, int y, int w, int h, int r, int g, int b);
void Draw2D_AddArea(int x, int y, int w, int h);
void Draw2D_ResetOrder();
void AddLineF2(int x0, int y0, int x1, int y1, unsigned rgb);

void Image_ReplaceTexture(unsigned checksum, char* bmpImage);
void Image_ReplaceTextureBounded(unsigned checksum, char* bmpImage, size_t imageBytes);

// A BMP palette entry as a console colour: magenta (blue and red above 247,
// green 0) is transparent 0, a near-black colour 0x8000, else 15-bit BGR.
uint16_t Image_ConvertBMPColour(uint8_t blue, uint8_t green, uint8_t red);
// Sets the semi-transparency bit of every non-zero colour of a 256-colour palette.
void Image_SetPaletteSemiTrans(uint16_t* palette);

// An 8-bit texture BMP against an expected size given in 16-bit words (width x 2).
int ValidateBMPDimensions(char* bmpImage, int widthWords, int height, const char* name);

// An 8-bit BMP converted for the console's video memory. Rows run top-down.
struct ImageVRAMPicture {
    int width = 0;                 // pixels a row (indexed: padded to a multiple of 4)
    int height = 0;                // rows (doubled pictures: twice the BMP's)
    std::vector<uint8_t> indices;  // indexed picture: one palette index a pixel
    std::vector<uint16_t> colours; // 15-bit picture: one console colour a pixel
    uint16_t palette[256] = {};    // indexed picture: the BMP palette as console colours
    uint16_t clut = 0;             // indexed picture: palette id of its upload
};

// 8-bit BMP to an indexed picture at (vramX, vramY) in 16-bit words and its
// palette at (clutX, clutY). Rows are padded to 4 pixels with the transparent
// colour's index. The uploads are empty here; out receives what they were
// given. Returns 1, or 0 for an image that is not a whole 8-bit BMP.
int Image_LoadBMPToVRAM8(const char* bmpImage, size_t imageBytes, int vramX, int vramY, int clutX, int clutY,
                         ImageVRAMPicture* out);
// 8-bit BMP to a 15-bit picture at (vramX, vramY).
int Image_LoadBMPToVRAM16(const char* bmpImage, size_t imageBytes, int vramX, int vramY, ImageVRAMPicture* out);
// The same with every row written twice.
int Image_LoadBMPToVRAM16Doubled(const char* bmpImage, size_t imageBytes, int vramX, int vramY, ImageVRAMPicture* out);

// Tests: no pending texture entry and the 2D primitives' first entry as at
// program start. A pending entry is the texture manager's, which frees it.
void Image_ResetForTest();

// Draws the video-memory rectangle vramRect (in pixels of a 4-, 8- or 16-bit
// picture) at design position (x, y) at once through the console's direct
// draw call, which is empty here. Returns 1 when a sprite was handed over.
int Image_DrawVRAMSprite(const RECT16* vramRect, int x, int y, int bpp, short clut);
