/*
 * Turns 4-bit and 8-bit BMP images into textures and queues the polygons that show them.
 * Image_ReadBMP leaves its new texture entry in pPendingTextureEntry, and SlicedImage2::adopt
 * takes it from there, so a successful read must be followed by an adopt before the next read. The
 * draw methods take a record from Prim_TakeRecord, fill it, scale its corners to the screen and
 * link it into an ordering table of pDoubleBuffer. The Draw2D functions share a countdown,
 * Draw2DOrder, that places each record in front of the one before it. The video-memory loaders at
 * the end are a separate path: they convert to console colours, upload, and hand the pixels back.
 */
#include "render/image.h"
#include "render/pal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "runtime/matrix.h"
#include "base/mem.h"
#include "pc/d3dinit.h"
#include "pc/d3dtex.h"
#include "pc/pclibgpu.h"
#include "platform/device3d.h"
#include "platform/display.h"
#include "render/db.h"
#include "runtime/prim.h"
#include "render/m3ddefs.h"
#include "platform/reset.h"

SImageState gImage;

// These two names are references into gImage, so assigning a fresh state to gImage resets them as
// well.
D3DTextureListEntry*& pPendingTextureEntry = gImage.pPendingTextureEntry;
int& Draw2DOrder = gImage.Draw2DOrder;

namespace {

// A BMP starts with a 14-byte file header and a 40-byte info header. The palette is taken to start
// right behind them, at byte 54.
constexpr size_t kBmpHeaderBytes = 54;
// Deepest entry of a player's 3D table.
constexpr int kOT3DLast = 4095;

// Reads byte by byte, low byte first, so the position in the image need not be aligned and the
// byte order of the machine does not matter.
uint32_t read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t read32(const uint8_t* p) { return read16(p) | read16(p + 2) << 16; }
void write16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void write32(uint8_t* p, uint32_t v)
{
    write16(p, v);
    write16(p + 2, v >> 16);
}

// Tests OT alone. The Draw2D functions link into OT3D and therefore test that table themselves.
bool haveOT() { return pDoubleBuffer != nullptr && pDoubleBuffer->OT != nullptr; }

// 16380 is 4095 * 4, so this is the depth that link2D works out for entry 4095, the entry linkFar
// uses. Without a viewport it is 0.
float farDepth() { return pCurrentViewport ? float(pCurrentViewport->Near) / 16380.0f : 0.0f; }

// A 4-bit BMP widened to an 8-bit one the texture manager takes: the width is
// rounded down to even, the 16 colours become the first of 256, and rows keep
// their bottom-up order.
std::vector<uint8_t> widen4Bit(const uint8_t* bmp, size_t imageBytes, int width, int height, uint32_t dataOffset,
                               size_t srcRowBytes)
{
    // An odd last column is dropped: width 7 becomes 6. The new rows are then padded to a multiple
    // of 4 bytes, so 6 pixels take 8 bytes.
    const int even = width & ~1;
    const size_t dstRowBytes = size_t((even + 3) & ~3);
    const size_t paletteBytes = 256 * 4;
    // The zero fill matters: it supplies the row padding and the palette entries 16 to 255, which
    // nothing below writes.
    std::vector<uint8_t> out(kBmpHeaderBytes + paletteBytes + dstRowBytes * size_t(height), 0);
    // The headers are copied whole, then the fields that the widening changes are patched: file
    // size, pixel offset (54 + 1024 = 1078), width, bits a pixel, compression, pixel bytes and
    // colour count. The height stays as it was.
    std::memcpy(out.data(), bmp, kBmpHeaderBytes);
    write32(&out[2], uint32_t(out.size()));
    write32(&out[10], uint32_t(kBmpHeaderBytes + paletteBytes));
    write32(&out[18], uint32_t(even));
    write16(&out[28], 8);
    write32(&out[30], 0);
    write32(&out[34], uint32_t(dstRowBytes * size_t(height)));
    write32(&out[46], 256);
    // Only colours that lie inside the image and before its pixels are taken.
    for (size_t i = 0; i < 16; ++i) {
        const size_t at = kBmpHeaderBytes + i * 4;
        if (at + 4 <= imageBytes && at + 4 <= dataOffset)
            std::memcpy(&out[at], bmp + at, 4);
    }
    uint8_t* dst = &out[kBmpHeaderBytes + paletteBytes];
    for (int y = 0; y < height; ++y) {
        // The caller has checked that height rows of srcRowBytes lie inside the image. This read
        // relies on that and tests nothing itself.
        const uint8_t* src = bmp + dataOffset + size_t(y) * srcRowBytes;
        for (int x = 0; x < even; ++x) {
            // One byte holds two pixels, the left one in the high half. Pixels 4 and 5 both come
            // from src[2]; if that byte is 0x3A they become 3 and 10.
            const uint8_t pair = src[x >> 1];
            dst[size_t(y) * dstRowBytes + size_t(x)] = (x & 1) ? (pair & 0x0F) : (pair >> 4);
        }
    }
    return out;
}

void zeroOutputs(int* width, int* height, short* clut, int* depth)
{
    *width = 0;
    *height = 0;
    *clut = 0;
    *depth = 0;
}

void linkFar(void* record, float* depth)
{
    *depth = farDepth();
    addPrim(&pDoubleBuffer->OT3D[kOT3DLast], record);
}

// Drops one reference of a slice surface; the device's stage 0 may be the
// other holder. Any further holder is a display fault that ends the run.
void releaseSliceSurface(plat::Surface* s)
{
    // Release returns the references still held. If one is left and stage 0 has this surface
    // bound, unbinding it gives up that last one.
    const uint32_t left = s->Release();
    if (left == 1 && lpDirect3DDevice7 != nullptr && lpDirect3DDevice7->Texture(0) == s) {
        D3D_CHECK(lpDirect3DDevice7->SetTexture(0, nullptr));
        return;
    }
    if (left != 0)
        D3D_FailAndExit(long(left), __FILE__, __LINE__);
}

} // namespace

// ---- BMP reading ----

int Image_ReadBMP(const char* bmpImage, size_t imageBytes, int* width, int* height, short* clut, int* depth)
{
    // Clearing first means that each refusal below leaves zeros in the outputs. The clut stays 0
    // on success too, as nothing later sets it.
    zeroOutputs(width, height, clut, depth);
    const auto* bmp = reinterpret_cast<const uint8_t*>(bmpImage);
    if (bmp == nullptr || imageBytes < kBmpHeaderBytes) {
        DEBUG_printf("BMP image of %zu bytes refused\n", bmp == nullptr ? size_t(0) : imageBytes);
        return 0;
    }
    // Only the low 16 bits of each size are read here, and the test below compares them with the
    // full fields. A height of -64 has the low half 65472 but the whole value 0xFFFFFFC0, so it is
    // refused.
    const int w = int(read16(bmp + 18)), h = int(read16(bmp + 22));
    const int bits = int(read16(bmp + 28));
    // The whole fields must agree with their low halves: a negative or huge
    // size is not a picture this reader can take.
    if (w == 0 || h == 0 || read32(bmp + 18) != uint32_t(w) || read32(bmp + 22) != uint32_t(h) ||
        w > kTexMaxSurfaceSide || h > kTexMaxSurfaceSide) {
        DEBUG_printf("BMP size %d x %d refused\n", int32_t(read32(bmp + 18)), int32_t(read32(bmp + 22)));
        return 0;
    }
    if (bits != 4 && bits != 8) {
        // The refusal below the assertion still holds if the assertion lets the run go on.
        ASSERT_HERE(false, "Unrecognized color depth %d", bits);
        DEBUG_printf("BMP of %d bits a pixel refused\n", bits);
        return 0;
    }
    const uint32_t dataOffset = read32(bmp + 10);
    // BMP rows are padded to 32 bits. Ten 4-bit pixels are 40 bits, which round up to 8 bytes; ten
    // 8-bit pixels are 80 bits and take 12.
    const size_t rowBytes = size_t(((w * bits + 31) / 32) * 4);
    // The sum is made in 64 bits, so a huge offset or row count cannot wrap round and seem to fit.
    if (dataOffset < kBmpHeaderBytes || uint64_t(dataOffset) + uint64_t(rowBytes) * uint64_t(h) > imageBytes) {
        DEBUG_printf("BMP rows of %d x %d from byte %u do not fit its %zu bytes, refused\n", w, h, unsigned(dataOffset),
                     imageBytes);
        return 0;
    }

    void* entry = nullptr;
    int pictureWidth = w;
    if (bits == 4) {
        // This must match the rounding in widen4Bit, since the caller sizes its quad from the
        // width reported here. A 4-bit picture one pixel wide rounds to 0 and is refused.
        pictureWidth = w & ~1;
        if (pictureWidth == 0) {
            DEBUG_printf("BMP of width %d refused\n", w);
            return 0;
        }
        std::vector<uint8_t> wide = widen4Bit(bmp, imageBytes, w, h, dataOffset, rowBytes);
        entry = D3DTEX_AddToTextureList3Bounded(reinterpret_cast<char*>(wide.data()), wide.size(), nullptr, 0);
    } else {
        entry = D3DTEX_AddToTextureList3Bounded(const_cast<char*>(bmpImage), imageBytes, nullptr, 0);
    }
    if (entry == nullptr) {
        DEBUG_printf("BMP picture of %d x %d not made into a texture\n", w, h);
        return 0;
    }
    // Set only after every check has passed. The store overwrites whatever was pending, so an
    // entry not yet adopted would be lost. The depth reported is that of the file: a 4-bit picture
    // still says 4, although its texture was built from the 8-bit copy.
    pPendingTextureEntry = static_cast<D3DTextureListEntry*>(entry);
    *width = pictureWidth;
    *height = h;
    *depth = bits;
    return 1;
}

// Loads the file into a temporary heap block and lets Image_ReadBMP do the checking. What remains
// after success is the pending texture entry; the pixels output is always 0.
int Image_LoadBMP(char* path, int* pixels, int* width, int* height, short* clut, int* depth)
{
    *pixels = 0;
    zeroOutputs(width, height, clut, depth);
    const int size = FileIO_Open(path);
    if (size <= 0) {
        DEBUG_printf("\nFile %s not found", path);
        return 0;
    }
    ASSERT_HERE(size > 16, "screwy BMP file size");
    char* block = static_cast<char*>(Mem_New(unsigned(size), 1, 1, nullptr));
    if (block == nullptr) {
        DEBUG_printf("\nNot enough memory to load %s", path);
        return 0;
    }
    FileIO_Load(block);
    // The block is parsed only after the sync, and it is freed whether or not the parse worked.
    FileIO_Sync();
    const int ok = Image_ReadBMP(block, size_t(size), width, height, clut, depth);
    Mem_Delete(block);
    return ok;
}

// ---- SlicedImage2 ----

SlicedImage2::SlicedImage2() = default;

SlicedImage2::SlicedImage2(void* pixels, int width, int height, int sliceWidth, int sliceHeight, unsigned char bpp,
                           short clut)
{
    init(pixels, width, height, sliceWidth, sliceHeight, bpp, clut);
}

// Gives back video memory first and main memory second, each only if its flag is set, and drops
// the texture reference last, once the entry no longer points here.
SlicedImage2::~SlicedImage2()
{
    if (mInVRAM)
        removeFromVRAM();
    if (mInMemory)
        removeFromMemory();
    if (mpData != nullptr)
        Mem_Delete(mpData);
    // The entry stays in the texture manager's list; it must not point back
    // at a record that is going away.
    if (mTexture.d3dTexture != nullptr && mTexture.d3dTexture->sTexture == &mTexture)
        mTexture.d3dTexture->sTexture = nullptr;
    Texture_DropRef(&mTexture);
}

void SlicedImage2::init(void* pixels, int width, int height, int sliceWidth, int sliceHeight, unsigned char bpp,
                        short clut)
{
    mWidth = int16_t(width);
    mHeight = int16_t(height);
    // A slice size of 0 asks for the default of 255.
    mSliceWidth = int16_t(sliceWidth == 0 ? 255 : sliceWidth);
    mSliceHeight = int16_t(sliceHeight == 0 ? 255 : sliceHeight);
    mClut = clut;
    ASSERT_HERE(bpp == 4 || bpp == 8 || bpp == 16, "Unsupported bpp value");
    // The shift is the power of two of pixels in a 16-bit word: 4 pixels at 4 bits, 2 at 8 bits, 1
    // at 16 bits. fillQuad derives the texture page's colour mode from it.
    mPixelShift = bpp == 4 ? 2 : bpp == 8 ? 1 : 0;
    ASSERT_HERE(width >= 1 && width <= 639, "Unlikely width value %d", width);
    ASSERT_HERE(height >= 1 && height <= 479, "Unlikely height value %d", height);
    ASSERT_HERE(sliceWidth >= 0 && sliceWidth <= 639, "Unlikely slice_width value %d", sliceWidth);
    ASSERT_HERE(sliceHeight >= 0 && sliceHeight <= 479, "Unlikely slice_height value %d", sliceHeight);
    ASSERT_HERE(!(bpp == 8 && (sliceWidth & 1)), "8 bit slicedimage must have even width");
    // Named with its class so that this version runs on a Sprite2 too. Sprite2's own version would
    // try to parse the null pixels that Sprite2::load passes.
    SlicedImage2::loadPixels(pixels);
}

// Swaps the image's texture for the pending one. The old entry is freed first, and with nothing
// pending the image is left without a texture.
void SlicedImage2::adopt()
{
    mVRAMX = 0;
    mVRAMY = 0;
    mInMemory = 0;
    if (mTexture.d3dTexture != nullptr)
        D3DTEX_FreeTextureEntry(mTexture.d3dTexture);
    mTexture.d3dTexture = nullptr;
    if (pPendingTextureEntry != nullptr) {
        D3DTEX_SetupPointers(&mTexture, pPendingTextureEntry);
        // Cleared so that the next image to adopt cannot claim the same entry.
        pPendingTextureEntry = nullptr;
    }
}

// The argument is ignored because the picture is already waiting in pPendingTextureEntry.
void SlicedImage2::loadPixels(void*) { adopt(); }

// Fills everything but the corner positions and the depth, which the draw methods add. The memset
// must come first, since it would wipe the code and colour set after it.
void SlicedImage2::fillQuad(POLY_FT4* p)
{
    std::memset(p, 0, sizeof *p);
    setPolyFT4(p);
    setSemiTrans(p, mSemiTrans != 0);
    setShadeTex(p, mShaded == 0);
    setRGB0(p, mR, mG, mB);
    // The last texel is at size - 1, so a width of 256 gives 255, the largest value the 8-bit
    // coordinate holds.
    const uint8_t u = uint8_t(mWidth - 1), v = uint8_t(mHeight - 1);
    // The corners run top left, top right, bottom left, bottom right. The positions written by the
    // draw methods must keep this order or the picture folds over itself.
    p->u0 = 0, p->v0 = 0;
    p->u1 = u, p->v1 = 0;
    p->u2 = 0, p->v2 = v;
    p->u3 = u, p->v3 = v;
    // Bits 7 and 8 hold the colour mode, 0 for 4-bit, 1 for 8-bit and 2 for 16-bit; bits 5 and 6
    // hold the blend mode. An 8-bit picture with blend mode 1 gives 0x80 | 0x20 = 0xA0.
    p->tpage = uint16_t(((2 - mPixelShift) & 3) << 7 | (mBlendMode & 3) << 5);
    p->clut = uint16_t(mClut);
    Prim_SetTexture(p, &mTexture);
}

void SlicedImage2::draw(int x, int y, int far)
{
    // A picture that failed to load has no size and draws nothing.
    if (mWidth <= 0 || mHeight <= 0 || !haveOT())
        return;
    const int ax = mXAlign == 0 ? 0 : mXAlign == 1 ? mWidth >> 1 : mWidth;
    const int ay = mYAlign == 0 ? 0 : mYAlign == 1 ? mHeight >> 1 : mHeight;
    // mScale is 12-bit fixed point, with 4096 as full size. A centred picture 64 wide at scale
    // 2048 has axs = 16 and w = 32, so drawn at x = 100 it spans 84 to 116.
    const int axs = ax * mScale >> 12, ays = ay * mScale >> 12;
    const int w = mWidth * mScale >> 12, h = mHeight * mScale >> 12;
    auto* p = static_cast<POLY_FT4*>(Prim_TakeRecord(sizeof(POLY_FT4)));
    if (p == nullptr)
        return;
    fillQuad(p);
    // Each corner is scaled from its full design position, not by adding a scaled width, so
    // pictures that touch in design space also touch on the screen.
    const int x0 = x - axs, y0 = y - ays;
    p->x0 = Draw_ScaleX(x0), p->y0 = Draw_ScaleY(y0);
    p->x1 = Draw_ScaleX(x0 + w), p->y1 = Draw_ScaleY(y0);
    p->x2 = Draw_ScaleX(x0), p->y2 = Draw_ScaleY(y0 + h);
    p->x3 = Draw_ScaleX(x0 + w), p->y3 = Draw_ScaleY(y0 + h);
    // far is a plain switch: zero puts the picture in entry 0 of the 2D table, and any other value
    // puts it at the deepest entry of the 3D table, behind the scene.
    if (far == 0) {
        p->depth = -1.0f;
        addPrim(&pDoubleBuffer->OT[0], p);
    } else {
        linkFar(p, &p->depth);
    }
}

// ---- Sprite2 ----

void Sprite2::load(bool ok, int width, int height, int depth, short clut, int addToVRAM, int sliceWidth,
                   int sliceHeight)
{
    // A picture that could not be read stays inert: no size, no texture.
    if (!ok)
        return;
    // The null pixels are intended: init reaches adopt, which takes the entry left by the read
    // just done. No other BMP may be read in between.
    init(nullptr, width, height, sliceWidth, sliceHeight, static_cast<unsigned char>(depth), clut);
    // Written with this-> because the parameter of the same name hides the method.
    if (addToVRAM)
        this->addToVRAM();
}

Sprite2::Sprite2(char* bmpPath, int addToVRAM, int sliceWidth, int sliceHeight)
{
    int pixels = 0, width = 0, height = 0, depth = 0;
    short clut = 0;
    const bool ok = Image_LoadBMP(bmpPath, &pixels, &width, &height, &clut, &depth) != 0;
    load(ok, width, height, depth, clut, addToVRAM, sliceWidth, sliceHeight);
}

// Reads the picture from memory. The block is not freed here, so it stays with the caller.
Sprite2::Sprite2(char* bmpImage, int addToVRAM, int sliceWidth, int sliceHeight, size_t imageBytes)
{
    int width = 0, height = 0, depth = 0;
    short clut = 0;
    const bool ok = Image_ReadBMP(bmpImage, imageBytes, &width, &height, &clut, &depth) != 0;
    load(ok, width, height, depth, clut, addToVRAM, sliceWidth, sliceHeight);
}

Sprite2::Sprite2(const RECT16*, short) { DEBUG_printf("USING VRAM Based sprite!!!!!!!\n"); }

// SIZE_MAX gives the reader no real length to check against, so the caller must pass a complete
// image whose header fields fit its block.
void Sprite2::loadPixels(void* bmpImage) { loadPixelsBounded(static_cast<char*>(bmpImage), SIZE_MAX); }

// Replaces the picture of an existing sprite with one of the same size. On any failure it returns
// false and the sprite keeps its old texture and clut.
bool Sprite2::loadPixelsBounded(char* bmpImage, size_t imageBytes)
{
    int width = 0, height = 0, depth = 0;
    short clut = 0;
    if (Image_ReadBMP(bmpImage, imageBytes, &width, &height, &clut, &depth) == 0)
        return false; // the old picture stays
    // The width compared is the rounded one: a 4-bit file 33 pixels wide reads as 32 and fits a
    // sprite that was made from such a file.
    ASSERT_HERE(width == mWidth, "data width %d does not match image width %d", width, int(mWidth));
    ASSERT_HERE(height == mHeight, "data height %d does not match image height %d", height, int(mHeight));
    if (width != mWidth || height != mHeight) {
        // The picture's place was made for its own size: another size would
        // not fit it. The old picture stays and the new texture goes.
        D3DTEX_FreeTextureEntry(pPendingTextureEntry);
        // Without this the next image to adopt would take the freed entry.
        pPendingTextureEntry = nullptr;
        return false;
    }
    mClut = clut;
    // Calls the base version, which adopts the pending entry; null is passed because the BMP has
    // already been parsed.
    SlicedImage2::loadPixels(nullptr);
    return true;
}

void Sprite2::GrayClut() { ASSERT_HERE(false, "Sprite2::GrayClut called!!!!"); }

// ---- RotateSprite ----

RotateSprite::RotateSprite(char* bmpPath, int addToVRAM, int sliceWidth, int sliceHeight)
    : Sprite2(bmpPath, addToVRAM, sliceWidth, sliceHeight)
{
    mAspectMode = 1;
}

RotateSprite::RotateSprite(char* bmpImage, int addToVRAM, int sliceWidth, int sliceHeight, size_t imageBytes)
    : Sprite2(bmpImage, addToVRAM, sliceWidth, sliceHeight, imageBytes)
{
    mAspectMode = 1;
}

RotateSprite::RotateSprite(const RECT16* vramRect, short clut) : Sprite2(vramRect, clut) { mAspectMode = 1; }

// Turns the picture about its alignment point. (a, b) is the step on the screen for one picture
// pixel along the width and (e, d) for one along the height, in 12-bit fixed point. The third
// argument is an angle here, not the far switch of SlicedImage2::draw, and 4096 would be a full
// turn.
void RotateSprite::draw(int x, int y, int angle)
{
    ASSERT_HERE(angle >= 0 && angle <= 4095, "illegal rotation value");
    if (mWidth <= 0 || mHeight <= 0 || !haveOT())
        return;
    // The factor is applied to vertical steps only, and 2560 / 4096 is 0.625. At angle 1024, a
    // quarter turn, a 64-pixel-wide picture at full scale rises 2560 * 64 >> 12 = 40 units.
    const int k = mAspectMode == 0 ? 4096 : 2560;
    // The mask wraps an angle out of range, such as 4100 to 4, if the assertion above lets it
    // through.
    const int c = rcos(angle & 4095), s = rsin(angle & 4095);
    const int a = c * mScale >> 12;
    const int b = ((-s * k) >> 12) * mScale >> 12;
    const int e = s * mScale >> 12;
    const int d = ((c * k) >> 12) * mScale >> 12;
    const int ax = mXAlign == 0 ? 0 : mXAlign == 1 ? mWidth >> 1 : mWidth;
    const int ay = mYAlign == 0 ? 0 : mYAlign == 1 ? mHeight >> 1 : mHeight;
    // Steps back from the anchor by ax pixels along the width and ay along the height to find the
    // top left corner. At angle 0 and full scale, a 64-wide centred picture at x = 100 gets 100 -
    // 32 = 68 here, still shifted up by 12 bits.
    const int X0 = (x << 12) - a * ax - e * ay;
    const int Y0 = (y << 12) - b * ax - d * ay;
    const int ux = a * mWidth, uy = b * mWidth;
    const int vx = e * mHeight, vy = d * mHeight;
    auto* p = static_cast<POLY_FT4*>(Prim_TakeRecord(sizeof(POLY_FT4)));
    if (p == nullptr)
        return;
    fillQuad(p);
    // The shift down comes after the edges are added, so the fractions are kept until the end and
    // the corners do not drift apart from early rounding.
    p->x0 = Draw_ScaleX(X0 >> 12), p->y0 = Draw_ScaleY(Y0 >> 12);
    p->x1 = Draw_ScaleX((X0 + ux) >> 12), p->y1 = Draw_ScaleY((Y0 + uy) >> 12);
    p->x2 = Draw_ScaleX((X0 + vx) >> 12), p->y2 = Draw_ScaleY((Y0 + vy) >> 12);
    // The fourth corner is the first plus both edges, which keeps the quad a parallelogram at any
    // angle.
    p->x3 = Draw_ScaleX((X0 + ux + vx) >> 12), p->y3 = Draw_ScaleY((Y0 + uy + vy) >> 12);
    p->depth = -1.0f;
    addPrim(&pDoubleBuffer->OT[0], p);
}

// ---- D3DSprite ----

D3DSprite::D3DSprite(char* bmpImage, bool doubleHeight, bool inFront)
    : mDoubleHeight(doubleHeight), mDepth(inFront ? 0.01f : 0.02f)
{
    // Registered before anything can fail, so even a sprite without a texture is found by
    // D3DSprite_ReleaseAll. The destructor takes it off the list again.
    gImage.LiveSprites.push_back(this);
    auto* entry = static_cast<D3DTextureListEntry*>(std::calloc(1, sizeof(D3DTextureListEntry)));
    // The length comes from the heap, so bmpImage must be the start of a Mem block. The sprite
    // takes that block over and deletes it below, whether or not a texture was made.
    const size_t bytes = bmpImage != nullptr ? size_t(Mem_GetBlockSize(bmpImage)) : 0;
    mpTexEntry = static_cast<D3DTextureListEntry*>(D3DTEX_AddToTextureList3Bounded(bmpImage, bytes, entry, 1));
    if (bmpImage != nullptr)
        Mem_Delete(bmpImage);
    if (mpTexEntry == nullptr) {
        // On failure the entry allocated above is still ours to free. With mNumSlices not yet set
        // by the cutting, the sprite then draws nothing.
        std::free(entry);
        return;
    }
    mNumSlices = D3DTEX_BreakUpTexture(mpTexEntry, &mpSlices, &mpRects);
    // A picture cut into several slices was consumed by the cutting.
    if (mNumSlices > 1)
        mpTexEntry = nullptr;
    if (mNumSlices <= 0)
        return;
    // One Texture for each slice, zeroed before D3DTEX_SetupPointers ties it to its slice entry.
    mpTextures = static_cast<Texture*>(std::calloc(size_t(mNumSlices), sizeof(Texture)));
    for (int i = 0; i < mNumSlices; ++i)
        D3DTEX_SetupPointers(&mpTextures[i], &mpSlices[i]);
}

D3DSprite::~D3DSprite()
{
    std::erase(gImage.LiveSprites, this);
    // The Texture records point at the slice entries, so their references are dropped before the
    // slices are freed further down.
    for (int i = 0; i < mNumSlices; ++i)
        Texture_DropRef(&mpTextures[i]);
    std::free(mpTextures);
    std::free(mpRects);
    // The whole-picture entry holds its own reference to its surface. A single
    // slice sharing that surface holds another and gives it up last, below,
    // where the device may still have it bound.
    if (mpTexEntry != nullptr && mpTexEntry->lpddsTexture != nullptr) {
        // A plain Release is right here: the slice still holds a reference, and
        // releaseSliceSurface could take that remaining count for a fault and end the run.
        if (mNumSlices == 1 && mpSlices[0].lpddsTexture == mpTexEntry->lpddsTexture)
            mpTexEntry->lpddsTexture->Release();
        else
            releaseSliceSurface(mpTexEntry->lpddsTexture);
        mpTexEntry->lpddsTexture = nullptr;
    }
    for (int i = 0; i < mNumSlices; ++i) {
        if (mpSlices[i].lpddsTexture != nullptr)
            releaseSliceSurface(mpSlices[i].lpddsTexture);
        // Slices of a cut picture own their software copies; a single slice
        // shares its copy with the whole-picture entry, freed below.
        if (mNumSlices > 1)
            std::free(mpSlices[i].texData);
    }
    std::free(mpSlices);
    // The whole-picture entry was never in the texture list: nothing else frees it.
    if (mpTexEntry != nullptr) {
        std::free(mpTexEntry->texData);
        std::free(mpTexEntry);
    }
}

void D3DSprite_ReleaseAll()
{
    // Each delete removes its sprite from the list through the destructor, which is what ends the
    // loop. It also means that sprites must be created with new.
    while (!gImage.LiveSprites.empty())
        delete gImage.LiveSprites.back();
}

void D3DSprite::Draw(P_TAG* ot, float x, float y)
{
    if (ot == nullptr)
        return;
    const float m = mDoubleHeight ? 2.0f : 1.0f;
    // Scales the 512 by 240 design space to screen pixels. On a 640 by 480 screen the factors are
    // 1.25 and 2, so x = 100 lands at 125.
    const float sx = float(ScreenWidth) / 512.0f, sy = float(ScreenHeight) / 240.0f;
    for (int i = 0; i < mNumSlices; ++i) {
        auto* p = static_cast<DXPOLY*>(Prim_TakeRecord(sizeof(DXPOLY)));
        // When the records run out, the remaining slices are left out of this frame.
        if (p == nullptr)
            return;
        std::memset(p, 0, sizeof *p);
        setcode(p, DXPOLY_CODE);
        setRGB0(p, 255, 255, 255);
        p->flags = 0;
        p->depth = mDepth;
        Prim_SetTexture(p, &mpTextures[i]);
        p->count = 4;
        // The rectangle places the slice within the whole picture. With double height, a slice
        // from row 32 to row 64 covers y + 64 to y + 128.
        const plat::Rect& r = mpRects[i];
        const float l = x + float(r.left), rt = x + float(r.right);
        const float t = y + float(r.top) * m, b = y + float(r.bottom) * m;
        // These corners go round the outline: top left, top right, bottom right, bottom left.
        // POLY_FT4 uses a different order, so the two layouts must not be mixed.
        const float xs[4] = {l, rt, rt, l}, ys[4] = {t, t, b, b};
        // Each slice has a texture of its own, so the coordinates span all of it, from 0 to 1.
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            DXTEXVERTEX& v = p->v.textured[k];
            v.x = xs[k] * sx;
            v.y = ys[k] * sy;
            v.z = mDepth;
            // The corners are already in screen space, and a reciprocal w of 1 keeps the texture
            // free of perspective.
            v.rhw = 1.0f;
            v.rgba = 0xFFFFFFFFu;
            v.u = us[k];
            v.v = vs[k];
        }
        // The table passed in must have at least 2048 entries.
        addPrim(&ot[2047], p);
    }
}

// ---- 2D primitives ----

namespace {

// Entry 0's depth would divide by zero, and the table has no entry past 4095.
bool draw2DOrderUsable() { return Draw2DOrder >= 1 && Draw2DOrder <= kOT3DLast; }

// Gives each record an entry of its own, so later calls lie in front of earlier ones. The depth is
// the near distance over four times the entry: Near / 16380 at entry 4095, Near / 4 at entry 1.
// The caller must have checked draw2DOrderUsable, because entry 0 would divide by zero.
void link2D(void* record, float* depth)
{
    const float nearDistance = pCurrentViewport ? float(pCurrentViewport->Near) : 0.0f;
    *depth = nearDistance / float(Draw2DOrder * 4);
    addPrim(&pDoubleBuffer->OT3D[Draw2DOrder], record);
    --Draw2DOrder;
}

} // namespace

void Draw2D_AddRect(int x, int y, int w, int h, int r, int g, int b)
{
    // Tested before a record is taken, so a call that cannot be linked uses up no primitive
    // memory.
    if (!haveOT() || pDoubleBuffer->OT3D == nullptr || !draw2DOrderUsable())
        return;
    auto* p = static_cast<POLY_F4*>(Prim_TakeRecord(sizeof(POLY_F4)));
    if (p == nullptr)
        return;
    std::memset(p, 0, sizeof *p);
    setPolyF4(p);
    // Colours are cut to 8 bits, not clamped: 256 becomes 0.
    setRGB0(p, uint8_t(r), uint8_t(g), uint8_t(b));
    p->x0 = Draw_ScaleX(x), p->y0 = Draw_ScaleY(y);
    p->x1 = Draw_ScaleX(x + w), p->y1 = Draw_ScaleY(y);
    p->x2 = Draw_ScaleX(x), p->y2 = Draw_ScaleY(y + h);
    p->x3 = Draw_ScaleX(x + w), p->y3 = Draw_ScaleY(y + h);
    link2D(p, &p->depth);
}

// Uses the same countdown as Draw2D_AddRect, so the area takes its place between the rectangles
// added before and after it; the order of the calls matters. The area is passed on unscaled,
// unlike the corners of a rectangle.
void Draw2D_AddArea(int x, int y, int w, int h)
{
    if (!haveOT() || pDoubleBuffer->OT3D == nullptr || !draw2DOrderUsable())
        return;
    auto* p = static_cast<DR_AREA*>(Prim_TakeRecord(sizeof(DR_AREA)));
    if (p == nullptr)
        return;
    std::memset(p, 0, sizeof *p);
    const RECT16 area{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    PSXSTUB_MakeDrawArea(p, &area);
    link2D(p, &p->depth);
}

// Starts the countdown again. After 4095 records the counter stands at 0 and further Draw2D calls
// add nothing until this runs.
void Draw2D_ResetOrder() { Draw2DOrder = kOT3DLast; }

void AddLineF2(int x0, int y0, int x1, int y1, unsigned rgb)
{
    if (!haveOT())
        return;
    auto* p = static_cast<LINE_F2*>(Prim_TakeRecord(sizeof(LINE_F2)));
    if (p == nullptr)
        return;
    std::memset(p, 0, sizeof *p);
    // The top byte 0x40 is the command for a flat single line and the low 24 bits are its colour.
    // The mask keeps stray high bits of rgb from changing the command.
    Prim_SetCommandWord(p, 0x40000000u | (rgb & 0x00FFFFFFu));
    p->x0 = Draw_ScaleX(x0), p->y0 = Draw_ScaleY(y0);
    p->x1 = Draw_ScaleX(x1), p->y1 = Draw_ScaleY(y1);
    p->depth = -1.0f;
    addPrim(&pDoubleBuffer->OT[0], p);
}

// ---- Level textures ----

void Image_ReplaceTextureBounded(unsigned checksum, char* bmpImage, size_t imageBytes)
{
    ASSERT_HERE(bmpImage != nullptr, "No data buffer");
    if (bmpImage == nullptr)
        return;
    Texture* t = Spool_FindTexture(checksum);
    if (t == nullptr) {
        DEBUG_printf("Could not find texture %x\n", checksum);
        return;
    }
    // The new pixels go into the entry the texture already has, so whatever refers to this Texture
    // shows the new picture without being told. The palette must follow, since the new indices
    // refer to the new colours.
    D3DTEX_DownloadBMPToEntryBounded(t->d3dTexture, bmpImage, imageBytes, t);
    Pal_TakeBMPColours(t->pPalette, bmpImage, imageBytes);
}

void Image_ReplaceTexture(unsigned checksum, char* bmpImage)
{
    Image_ReplaceTextureBounded(checksum, bmpImage, SIZE_MAX);
}

// Checks that an 8-bit BMP has the size of the texture it is to replace. The expected width is in
// 16-bit words of two pixels each, so 32 words match a BMP 64 pixels wide.
int ValidateBMPDimensions(char* bmpImage, int widthWords, int height, const char* name)
{
    if (name == nullptr)
        name = "unknown texture";
    const auto* bmp = reinterpret_cast<const uint8_t*>(bmpImage);
    if (bmp == nullptr)
        return 0;
    // Reads up to byte 29 with no length to test against, so the block must hold at least that
    // much of the header.
    const int bits = int(read16(bmp + 28));
    const int w = int(read16(bmp + 18)), h = int(read16(bmp + 22));
    ASSERT_HERE(bits == 8, "Non-8 bit texture in ValidateBMPDimensions %x", unsigned(bits));
    ASSERT_HERE(w == widthWords * 2, "Bad W in %s (%d instead of %d)", name, w, widthWords * 2);
    ASSERT_HERE(h == height, "Bad H in %s (%d instead of %d)", name, h, height);
    return bits == 8 && w == widthWords * 2 && h == height;
}

uint16_t Image_ConvertBMPColour(uint8_t blue, uint8_t green, uint8_t red)
{
    // Console colour 0 means transparent. Magenta, with blue and red from 248 up and green exactly
    // 0, is the key colour that maps to it.
    if (blue > 247 && red > 247 && green == 0)
        return 0;
    // Near-black would shift down to 0 and turn transparent, so it gets bit 15 instead. Magenta is
    // therefore the one colour that yields 0.
    if (blue < 8 && green < 8 && red < 8)
        return 0x8000;
    // Five bits for each colour, with red lowest. Blue 0, green 128, red 255 gives 16 << 5 | 31 =
    // 0x21F.
    return uint16_t((blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3));
}

// Sets the semi-transparency bit on each colour but 0, which must stay 0 to remain transparent. A
// null palette is left alone.
void Image_SetPaletteSemiTrans(uint16_t* palette)
{
    for (int i = 0; palette != nullptr && i < 256; ++i)
        if (palette[i] != 0)
            palette[i] |= 0x8000;
}

// ---- Video-memory loaders and the immediate sprite ----

namespace {

// An 8-bit BMP image whose headers, palette and rows lie inside it.
struct Bmp8 {
    // rows and palette point into the caller's image, so that block must outlive this record.
    const uint8_t* rows = nullptr; // first stored (bottom) row
    size_t rowBytes = 0;
    int width = 0, height = 0;
    int colours = 0; // palette entries present, 1..256
    const uint8_t* palette = nullptr;
    // Stored bottom-up: the top row of the picture is the last one stored.
    const uint8_t* row(int y) const { return rows + size_t(height - 1 - y) * rowBytes; }
};

// Checks everything before it writes to out, so a refused image leaves the record as it was.
bool readBmp8(const char* bmpImage, size_t imageBytes, Bmp8* out)
{
    const auto* bmp = reinterpret_cast<const uint8_t*>(bmpImage);
    if (bmp == nullptr || imageBytes < kBmpHeaderBytes) {
        DEBUG_printf("BMP image of %zu bytes refused\n", bmp == nullptr ? size_t(0) : imageBytes);
        return false;
    }
    const int w = int(read16(bmp + 18)), h = int(read16(bmp + 22));
    const int bits = int(read16(bmp + 28));
    if (bits != 8) {
        ASSERT_HERE(false, "Unrecognized color depth %d", bits);
        return false;
    }
    // Video memory is 1024 words by 512 rows; the whole fields must agree with
    // their low halves.
    if (w == 0 || h == 0 || read32(bmp + 18) != uint32_t(w) || read32(bmp + 22) != uint32_t(h) || w > 1024 || h > 512) {
        DEBUG_printf("BMP size %d x %d refused\n", int32_t(read32(bmp + 18)), int32_t(read32(bmp + 22)));
        return false;
    }
    const uint32_t dataOffset = read32(bmp + 10);
    // Rows of 8-bit pixels are padded to 4 bytes: width 5 takes 8.
    const size_t rowBytes = size_t((w + 3) & ~3);
    if (dataOffset < kBmpHeaderBytes || uint64_t(dataOffset) + uint64_t(rowBytes) * uint64_t(h) > imageBytes) {
        DEBUG_printf("BMP rows of %d x %d from byte %u do not fit its %zu bytes, refused\n", w, h, unsigned(dataOffset),
                     imageBytes);
        return false;
    }
    // A count of 0 stands for the full 256. The space before the pixels limits it further: pixels
    // at byte 1078 leave room for (1078 - 54) / 4 = 256 colours, pixels at byte 118 for 16.
    int colours = int(read16(bmp + 46));
    if (colours == 0 || colours > 256)
        colours = 256;
    // Only the colours stored before the pixels are taken.
    colours = std::min<int>(colours, int((dataOffset - kBmpHeaderBytes) / 4));
    out->rows = bmp + dataOffset;
    out->rowBytes = rowBytes;
    out->width = w;
    out->height = h;
    out->colours = colours;
    out->palette = bmp + kBmpHeaderBytes;
    return true;
}

// The BMP palette as console colours; missing entries are transparent.
void convertPalette(const Bmp8& bmp, uint16_t* palette)
{
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = bmp.palette + size_t(i) * 4;
        // The colour bytes are read only for entries the file has. They are stored blue, green,
        // red, which is the argument order of Image_ConvertBMPColour.
        palette[i] = i < bmp.colours ? Image_ConvertBMPColour(c[0], c[1], c[2]) : 0;
    }
}

// Converts an 8-bit picture to 16-bit colours, top row first, and uploads it. The output is
// cleared before the read, so a refused image leaves it empty.
int loadTo16(const char* bmpImage, size_t imageBytes, int vramX, int vramY, bool doubled, ImageVRAMPicture* out)
{
    if (out == nullptr)
        return 0;
    *out = ImageVRAMPicture{};
    Bmp8 bmp;
    if (!readBmp8(bmpImage, imageBytes, &bmp))
        return 0;
    uint16_t palette[256];
    convertPalette(bmp, palette);
    const int copies = doubled ? 2 : 1;
    out->width = bmp.width;
    out->height = bmp.height * copies;
    out->colours.resize(size_t(out->width) * size_t(out->height));
    for (int y = 0; y < bmp.height; ++y) {
        const uint8_t* src = bmp.row(y);
        for (int c = 0; c < copies; ++c) {
            // When doubled, row 3 of the picture fills rows 6 and 7 of the output.
            uint16_t* dst = &out->colours[size_t(y * copies + c) * size_t(out->width)];
            for (int x = 0; x < bmp.width; ++x)
                dst[x] = palette[src[x]];
        }
    }
    RECT16 rect{int16_t(vramX), int16_t(vramY), int16_t(out->width), int16_t(out->height)};
    PSXSTUB_UploadRect(&rect, out->colours.data());
    return 1;
}

} // namespace

// Keeps the picture as 8-bit indices and uploads its palette beside it. The clut handed back in
// out is what a later draw needs to find those colours.
int Image_LoadBMPToVRAM8(const char* bmpImage, size_t imageBytes, int vramX, int vramY, int clutX, int clutY,
                         ImageVRAMPicture* out)
{
    if (out == nullptr)
        return 0;
    *out = ImageVRAMPicture{};
    Bmp8 bmp;
    if (!readBmp8(bmpImage, imageBytes, &bmp))
        return 0;
    convertPalette(bmp, out->palette);
    // The first transparent colour pads the rows; colour 0 when there is none.
    uint8_t pad = 0;
    // Only colours present in the file are searched, so the padding index refers to a real palette
    // entry.
    for (int i = 0; i < bmp.colours; ++i) {
        const uint8_t* c = bmp.palette + size_t(i) * 4;
        if (Image_ConvertBMPColour(c[0], c[1], c[2]) == 0) {
            pad = uint8_t(i);
            break;
        }
    }
    // Rounded up to a multiple of 4 so that the width fills whole words. Width 61 becomes 64
    // pixels, or 32 words, and the 3 extra columns keep the padding index set by the fill below.
    out->width = (bmp.width + 3) & ~3;
    out->height = bmp.height;
    out->indices.assign(size_t(out->width) * size_t(out->height), pad);
    for (int y = 0; y < bmp.height; ++y)
        std::memcpy(&out->indices[size_t(y) * size_t(out->width)], bmp.row(y), size_t(bmp.width));
    // Two indices a video-memory word.
    RECT16 rect{int16_t(vramX), int16_t(vramY), int16_t(out->width / 2), int16_t(out->height)};
    PSXSTUB_UploadRect(&rect, out->indices.data());
    out->clut = PSXSTUB_UploadClut256(out->palette, clutX, clutY);
    return 1;
}

int Image_LoadBMPToVRAM16(const char* bmpImage, size_t imageBytes, int vramX, int vramY, ImageVRAMPicture* out)
{
    return loadTo16(bmpImage, imageBytes, vramX, vramY, false, out);
}

int Image_LoadBMPToVRAM16Doubled(const char* bmpImage, size_t imageBytes, int vramX, int vramY, ImageVRAMPicture* out)
{
    return loadTo16(bmpImage, imageBytes, vramX, vramY, true, out);
}

// Draws a rectangle of video memory at once instead of queueing it in an ordering table. Returns 0
// and draws nothing when the rectangle or the depth is refused.
int Image_DrawVRAMSprite(const RECT16* vramRect, int x, int y, int bpp, short clut)
{
    // Texture coordinates are 8-bit: a sprite is at most 256 pixels a side.
    if (vramRect == nullptr || vramRect->w <= 0 || vramRect->h <= 0 || vramRect->w > 256 || vramRect->h > 256 ||
        (bpp != 4 && bpp != 8 && bpp != 16))
        return 0;
    const int shift = bpp == 4 ? 2 : bpp == 8 ? 1 : 0;
    // The rectangle's x counts pixels of the given depth. At 8 bits, x = 200 is word 100, which
    // lies in the page starting at word 64, or pixel 128, so u becomes 200 - 128 = 72.
    const int wordX = vramRect->x >> shift;
    // The record can live on the stack because it is drawn before this function returns; the
    // queued sprites need one from Prim_TakeRecord.
    POLY_FT4 p;
    std::memset(&p, 0, sizeof p);
    setPolyFT4(&p);
    setShadeTex(&p, true);
    setRGB0(&p, 128, 128, 128);
    // Coordinates inside the 64-word by 256-row texture page holding the rectangle.
    const uint8_t u = uint8_t((vramRect->x & ((64 << shift) - 1))), v = uint8_t(vramRect->y & 255);
    const uint8_t u1 = uint8_t(u + vramRect->w - 1), v1 = uint8_t(v + vramRect->h - 1);
    p.u0 = u, p.v0 = v;
    p.u1 = u1, p.v1 = v;
    p.u2 = u, p.v2 = v1;
    p.u3 = u1, p.v3 = v1;
    // Packs the colour mode, the lower or upper 256 rows, and the 64-word column. For 8 bits, word
    // 100 and y = 300 this is 0x80 | 0x10 | 1 = 0x91.
    p.tpage = uint16_t(((2 - shift) & 3) << 7 | (vramRect->y & 0x100) >> 4 | (wordX & 0x3FF) >> 6);
    p.clut = uint16_t(clut);
    p.x0 = Draw_ScaleX(x), p.y0 = Draw_ScaleY(y);
    p.x1 = Draw_ScaleX(x + vramRect->w), p.y1 = Draw_ScaleY(y);
    p.x2 = Draw_ScaleX(x), p.y2 = Draw_ScaleY(y + vramRect->h);
    p.x3 = Draw_ScaleX(x + vramRect->w), p.y3 = Draw_ScaleY(y + vramRect->h);
    p.depth = -1.0f;
    PSXSTUB_DrawPrimitive(&p);
    return 1;
}

// Forgets the pending entry, the live sprites and the 2D countdown without releasing anything.
// Sprites that are to be freed must go through D3DSprite_ReleaseAll first.
void Image_ResetForTest() { gImage = {}; }
CORVEL_RESET("image", 335, Image_ResetForTest)
