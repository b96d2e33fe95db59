/*
 * Loads the faces, models and part names of skaters in the background, one skater at a time around
 * the current one, and copies a cached model into a PSX region when it is to be shown. Update
 * drives it: the spooler advances, InstallLoaded collects finished files through the three Take
 * methods, and QueueNext requests the next skater's files once nothing is pending. The request ids
 * all belong to mLoadingSkater, so they must be finished or dropped before another skater is
 * queued. Models are compacted before they are cached; faces and part names go to the owner
 * instead.
 */
#include "game/front/playerspool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "render/image.h"
#include "render/pack.h"
#include "render/pal.h"
#include "runtime/debug.h"
#include "world/objects/ob.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

// The style B flag of the selection entry being chosen.
int SelectedStyleB()
{
    // The clamp keeps the index inside the table whatever the cursor holds. Column 0 of a record
    // is the skater and column 2 the style flag.
    const int cursor = std::clamp(PlayerSelectCursor[0], 0, kPlayerSelectRecords - 1);
    return PlayerSelectRecords[cursor][2] != 0;
}

const char* ModelName(int skater, int styleB) { return Player_SkaterModelName(skater, styleB); }

// The byte size of a spool block: what the spooler read, or more.
size_t BlockBytes(void* block) { return size_t(std::max(Mem_GetBlockSize(block), 0)); }

// The bytes of the file an entry read (its block may be larger).
size_t FileBytes(int entry)
{
    // An entry index outside the spooler's table counts as an empty file, as does a negative size,
    // so the result can be cast to an unsigned size.
    if (pSpoolManager == nullptr || entry < 0 || entry >= kSpoolerMaxEntries)
        return 0;
    return size_t(std::max(pSpoolManager->entries[entry].fileSize, 0));
}

} // namespace

PlayerSpoolOwner::~PlayerSpoolOwner()
{
    for (Sprite2*& face : faces) {
        delete face;
        face = nullptr;
    }
    // The entries of modelPartNames point into these texts and must not be read once the texts are
    // freed.
    for (char*& text : modelPartText) {
        if (text != nullptr)
            Mem_Delete(text);
        text = nullptr;
    }
}

// Takes ownership of the text for a valid skater and frees the one held before. The name list must
// already point into the new text by then, which is why TakePartNames parses first and calls this
// last.
void PlayerSpoolOwner::KeepPartText(int skater, char* text)
{
    if (skater < 0 || skater >= kNumSkaters)
        return;
    if (modelPartText[skater] != nullptr)
        Mem_Delete(modelPartText[skater]);
    modelPartText[skater] = text;
}

PlayerSpool::PlayerSpool() { Reset(); }

PlayerSpool::~PlayerSpool()
{
    for (int s = 0; s < kNumSkaters; s++)
        SetModel(s, nullptr);
    Reset();
}

// Drops the pending requests and the ready flags but leaves the cached models in place. QueueNext
// then loads the skaters again, and SetModel frees each old block as its replacement arrives.
void PlayerSpool::Reset()
{
    ASSERT_HERE(pSpoolManager != nullptr, "No spool manager");
    if (pSpoolManager != nullptr)
        pSpoolManager->Reset();
    mModelRequest = mPartRequest = mFaceRequest = -1;
    std::fill(std::begin(mModelReady), std::end(mModelReady), 0);
    std::fill(std::begin(mFaceReady), std::end(mFaceReady), 0);
    // Only records before the cursor are applied, so a cursor of 2 takes the styles of records 0
    // and 1, and a cursor of 0 takes none. The style of the entry being chosen is picked up by
    // Update.
    const int below = std::clamp(PlayerSelectCursor[0], 0, kPlayerSelectRecords);
    for (int j = 0; j < below; j++) {
        const int skater = PlayerSelectRecords[j][0];
        if (ValidSkater(skater))
            mStyleB[skater] = PlayerSelectRecords[j][2] != 0;
    }
}

// Returns true while files are on their way. False means only that nothing was started on this
// pass: besides having nothing left to load, QueueNext also reports it when the spooler accepted
// none of a skater's names.
bool PlayerSpool::Update(int current)
{
    if (!ValidSkater(current))
        return false;
    const int styleB = SelectedStyleB();
    if (mStyleB[current] != styleB) {
        // The other variant of the current skater: drop what is cached or on its way.
        mStyleB[current] = styleB;
        // The reset also drops files under way for another skater; that one's ready flag is still
        // 0, so QueueNext can choose it again. The face flag is left alone, since the face is not
        // reloaded for a style change.
        SetModel(current, nullptr);
        if (pSpoolManager != nullptr)
            pSpoolManager->Reset();
        mModelRequest = mPartRequest = mFaceRequest = -1;
        mModelReady[current] = 0;
    }
    if (pSpoolManager != nullptr)
        pSpoolManager->Update();
    // Tested twice because InstallLoaded may complete the skater, in which case the next one is
    // queued in this same call.
    if (IsBusy())
        InstallLoaded();
    if (IsBusy())
        return true;
    return QueueNext(current);
}

void PlayerSpool::TakeFace()
{
    if (mFaceRequest == -1 || pSpoolManager == nullptr || !pSpoolManager->IsLoaded(mFaceRequest))
        return;
    // From here the block belongs to this method, which frees it below whether or not a sprite was
    // made from it.
    void* buffer = pSpoolManager->TakeBuffer(mFaceRequest);
    ASSERT_HERE(buffer != nullptr, "Invalid data");
    ASSERT_HERE(mOwner != nullptr, "No UI element");
    if (buffer != nullptr && mOwner != nullptr) {
        auto* face =
            new Sprite2(static_cast<char*>(buffer), 1, 64, 64, std::min(FileBytes(mFaceRequest), BlockBytes(buffer)));
        face->removeFromMemory();
        delete mOwner->faces[mLoadingSkater];
        mOwner->faces[mLoadingSkater] = face;
    }
    if (buffer != nullptr)
        Mem_Delete(buffer);
    mFaceRequest = -1;
    // Set even when no sprite could be made, so the face is not requested again until Reset clears
    // the flag.
    mFaceReady[mLoadingSkater] = 1;
}

void PlayerSpool::TakeModel()
{
    if (mModelRequest == -1 || pSpoolManager == nullptr || !pSpoolManager->IsLoaded(mModelRequest))
        return;
    const size_t fileBytes = FileBytes(mModelRequest);
    void* buffer = pSpoolManager->TakeBuffer(mModelRequest);
    // Cleared before the checks, so that a refused model still counts as finished and does not
    // hold up the skater's other files.
    mModelRequest = -1;
    ASSERT_HERE(buffer != nullptr, "Invalid data");
    if (buffer == nullptr)
        return;
    ASSERT_HERE(mLoadingSkater != kCustomSkaterId, "We should not have spooled in custom skater");
    const char* name = ModelName(mLoadingSkater, mStyleB[mLoadingSkater]);
    // The spooler gives a larger file a block of its own size: such a file
    // holds more than a model (animations) and is not kept.
    const bool fits = fileBytes <= size_t(kPlayerSpoolModelBytes);
    ASSERT_HERE(fits, "%s.PSX file was too big (contains animation?))", name);
    // A file that is too big skips the compaction and gets -1, sharing the refusal path below. The
    // smaller of file and block size limits what may be read.
    const int compacted = fits ? PlaySel_CompactSkaterPSX(buffer, std::min(fileBytes, BlockBytes(buffer))) : -1;
    if (mLoadingSkater == kCustomSkaterId || compacted < 0) {
        DEBUG_printf("PlayerSpool: model %s refused\n", name);
        Mem_Delete(buffer);
        return;
    }
    // The cache now owns the block. The byte count is the compacted length, while the block itself
    // keeps its full size.
    SetModel(mLoadingSkater, buffer, uint32_t(compacted));
    if (mOwner != nullptr && mLoadingSkater == Player_GetSkater(0))
        mOwner->refresh();
}

void PlayerSpool::TakePartNames()
{
    if (mPartRequest == -1 || pSpoolManager == nullptr || !pSpoolManager->IsLoaded(mPartRequest))
        return;
    const size_t textBytes = FileBytes(mPartRequest);
    auto* text = static_cast<char*>(pSpoolManager->TakeBuffer(mPartRequest));
    mPartRequest = -1;
    ASSERT_HERE(text != nullptr, "Invalid data");
    if (text == nullptr)
        return;
    ASSERT_HERE(mLoadingSkater != kCustomSkaterId, "We should not have spooled in custom skater");
    if (mOwner == nullptr || mLoadingSkater == kCustomSkaterId) {
        Mem_Delete(text);
        return;
    }
    const int s = mLoadingSkater;
    // The old names are cleared before parsing, because they point into a text that KeepPartText
    // frees at the end.
    mOwner->modelPartCount[s] = 0;
    std::fill(std::begin(mOwner->modelPartNames[s]), std::end(mOwner->modelPartNames[s]), nullptr);
    Spool_ParsePSH(text, int(std::min(textBytes, BlockBytes(text))), ModelName(s, mStyleB[s]),
                   mOwner->modelPartNames[s], nullptr, &mOwner->modelPartCount[s], kPlayerSpoolMaxPartNames);
    BuildAnimOrder(s, mOwner->animPartNames, mOwner->animPartCount, mOwner->modelPartNames[s],
                   mOwner->modelPartCount[s]);
    // The names point into the text: the owner keeps it while they are listed.
    mOwner->KeepPartText(s, text);
}

void PlayerSpool::InstallLoaded()
{
    TakeFace();
    TakeModel();
    TakePartNames();
    // A file that is missing or unreadable never arrives: once the queue has
    // run out, what is still pending is given up so that the next skater loads.
    if (IsBusy() && pSpoolManager != nullptr && pSpoolManager->IsDone()) {
        DEBUG_printf("PlayerSpool: files of skater %d did not arrive\n", mLoadingSkater);
        mModelRequest = mPartRequest = mFaceRequest = -1;
    }
    // Ready means that nothing more is awaited, not that a model is cached. A refused or missing
    // model is marked too, which stops QueueNext from asking for the same file on each pass;
    // IsModelReady looks at the block itself.
    if (!IsBusy())
        mModelReady[mLoadingSkater] = 1;
}

// Must be called with nothing pending, since it resets the spooler and forgets the request ids.
// Returns true when a load was started.
bool PlayerSpool::QueueNext(int current)
{
    if (pSpoolManager == nullptr || !ValidSkater(current))
        return false;
    pSpoolManager->Reset();
    mModelRequest = mPartRequest = mFaceRequest = -1;
    int order[kNumSkaters];
    Spooler_SpiralOrder(order, kNumSkaters, current);
    // With N for kPlayerSpoolNear, more than N cached models cause those from index N + 1 of the
    // order onward to be freed. Indexes 0 to N - 1 are loaded, and the one at N is kept if cached
    // but not asked for. Clearing the flag lets a freed skater load again later.
    if (CountCached() > kPlayerSpoolNear) {
        for (int i = kPlayerSpoolNear + 1; i < kNumSkaters; i++) {
            SetModel(order[i], nullptr);
            mModelReady[order[i]] = 0;
        }
    }
    // Takes the first skater in the order that is not ready: with an order of 4, 5, 3 and only 4
    // ready, 5 is next.
    int next = -1;
    for (int i = 0; i < kPlayerSpoolNear && next < 0; i++)
        if (!mModelReady[order[i]])
            next = order[i];
    if (next < 0)
        return false;
    char file[32];
    // The custom skater has no model or part name files to load, so at most its face is requested.
    if (next != kCustomSkaterId) {
        const char* name = ModelName(next, mStyleB[next]);
        ASSERT_HERE(mPartRequest == -1, "Spool ID was not empty");
        std::snprintf(file, sizeof file, "%s.psh", name);
        mPartRequest = pSpoolManager->Add(file, false, SMALLHEAP, -1);
        ASSERT_HERE(mModelRequest == -1, "Spool ID was not empty");
        std::snprintf(file, sizeof file, "%s.psx", name);
        mModelRequest = pSpoolManager->Add(file, true, BIGHEAP, kPlayerSpoolModelBytes);
    }
    // Set before the spooler starts, because the Take methods use it to decide where the arriving
    // data goes.
    mLoadingSkater = next;
    if (!mFaceReady[next]) {
        ASSERT_HERE(mFaceRequest == -1, "Spool ID was not empty");
        mFaceRequest = pSpoolManager->Add(Player_SkaterInfo(next).FaceBitmap, false, SMALLHEAP, -1);
    }
    if (!IsBusy()) {
        // Nothing could be queued (every name refused): the skater is as
        // ready as it will get, and the next one comes on the next pass.
        mModelReady[next] = 1;
        return false;
    }
    pSpoolManager->Start();
    return true;
}

// Maps each model part to the index of the animation part with the same name. With animation parts
// hips, chest, head and model parts head, hips, row 0 gets 2 and row 1 gets 0. The first match
// wins, and a part without a match leaves its row as it was.
void PlayerSpool::BuildAnimOrder(int skater, char** animNames, int animCount, char** modelNames, int modelCount)
{
    ASSERT_HERE(animNames != nullptr, "No list of animation part names");
    ASSERT_HERE(modelNames != nullptr, "No list of model part names");
    ASSERT_HERE(animCount > 0, "No anim parts");
    ASSERT_HERE(modelCount > 0, "No model parts");
    if (!ValidSkater(skater) || animNames == nullptr || modelNames == nullptr)
        return;
    animCount = std::min(animCount, kPlayerSpoolMaxPartNames);
    modelCount = std::min(modelCount, kPlayerSpoolMaxPartNames);
    // The order table has a row per render part: parts beyond it are not drawn.
    ASSERT_HERE(modelCount <= kPlayerSpoolRenderParts, "%d model parts, only %d are animated", modelCount,
                kPlayerSpoolRenderParts);
    for (int i = 0; i < std::min(modelCount, kPlayerSpoolRenderParts); i++) {
        if (modelNames[i] == nullptr)
            continue;
        for (int j = 0; j < animCount; j++) {
            if (animNames[j] != nullptr && std::strcmp(animNames[j], modelNames[i]) == 0) {
                mAnimOrder[i][skater] = j;
                break;
            }
        }
    }
}

void PlayerSpool::InstallModel(int region, int skater)
{
    if (!IsModelReady(skater))
        return;
    ASSERT_HERE(mModels[skater] != nullptr, "No model file");
    // The custom skater passes the readiness test without having a block, so it ends here and the
    // region stays unchanged.
    if (mModels[skater] == nullptr || region < 0 || region >= MAXPSXS)
        return;
    SPSXRegion& r = PSXRegions[region];
    // The region stays the preview's whatever its files do: its name and the
    // animations it borrows from the animation region are kept over the
    // clear below and over the load, which clears the animation flag (a
    // compacted file carries no animations) or, refusing the file, frees the
    // region whole.
    const SPSXRegion kept = r;
    auto keep = [&] {
        std::memcpy(r.Name, kept.Name, sizeof r.Name);
        r.pAnims = kept.pAnims;
        r.AnimBytes = kept.AnimBytes;
        r.HasAnims = kept.HasAnims;
        r.pHierarchy = kept.pHierarchy;
        r.HierarchyBytes = kept.HierarchyBytes;
    };
    if (r.pFile != nullptr) {
        // The old file goes as a cleared region's does: its items, textures,
        // palettes and what points into it.
        ClearRegion(region, 1, 0);
        keep();
        Pack_DefragmentFully();
    }
    ASSERT_HERE(r.pFile == nullptr, "Possible memory leak");
    // The region gets its own copy, so the cached model can be evicted or installed again
    // independently. The whole block is copied, but FileSize is the compacted length.
    const int size = Mem_GetBlockSize(mModels[skater]);
    auto* copy = static_cast<uint8_t*>(Mem_New(unsigned(size), SMALLHEAP, 1, nullptr));
    Mem_Copy(copy, mModels[skater], size);
    r.pFile = copy;
    r.FileSize = mModelBytes[skater];
    // Works on the region's file, so pFile and FileSize have to be set first.
    Spool_ProcessPSX(region);
    keep();
}

void PlayerSpool::ApplyAnimOrder(CSuper* model, int skater)
{
    ASSERT_HERE(model != nullptr, "No Skater");
    if (model == nullptr || !ValidSkater(skater))
        return;
    // Sets every render part's row, including those beyond the parts this model has.
    for (int i = 0; i < kPlayerSpoolRenderParts; i++)
        model->SetAnimOrder(uint8_t(i), uint8_t(mAnimOrder[i][skater]));
}

// Takes ownership of the buffer in all cases, freeing it when the skater is invalid. A null buffer
// just empties the slot.
void PlayerSpool::SetModel(int skater, void* buffer, uint32_t bytes)
{
    ASSERT_HERE(ValidSkater(skater), "Invalid skater num");
    if (!ValidSkater(skater)) {
        if (buffer != nullptr)
            Mem_Delete(buffer);
        return;
    }
    if (mModels[skater] != nullptr)
        Mem_Delete(mModels[skater]);
    mModels[skater] = buffer;
    mModelBytes[skater] = buffer != nullptr ? bytes : 0;
}

bool PlayerSpool::IsModelReady(int skater) const
{
    ASSERT_HERE(ValidSkater(skater), "Invalid skater num");
    if (!ValidSkater(skater))
        return false;
    return mModels[skater] != nullptr || skater == kCustomSkaterId;
}

int PlayerSpool::CountCached() const
{
    return int(std::count_if(std::begin(mModels), std::end(mModels), [](void* m) { return m != nullptr; }));
}

// Shrinks a model file in place by dropping the chunks of its list except the last colour table,
// then closing the gap. Returns the new length, or -1 when refused. All checks come before the
// first write, so a refused buffer is unchanged.
int PlaySel_CompactSkaterPSX(void* buffer, size_t bytes)
{
    auto* b = static_cast<uint8_t*>(buffer);
    if (b == nullptr)
        return -1;
    // Every word is read through this: nothing outside the buffer is touched.
    bool ok = true;
    // The first read outside the buffer clears ok, and later reads then give 0. Several reads can
    // therefore be made in a row and checked once.
    auto word = [&](uint64_t at) -> uint32_t {
        if (!ok || at + 4 > bytes) {
            ok = false;
            return 0;
        }
        return Psx_Read32(b + at);
    };
    const uint64_t list = word(4);
    // A table of 36-byte records starts at offset 12, so with 2 records the model count is at 12 +
    // 72 = 84. The 64-bit factor keeps a huge count from wrapping round to a small offset.
    const uint64_t modelCountAt = 12 + 36ull * word(8);
    const uint64_t models = word(modelCountAt);
    if (!ok) {
        DEBUG_printf("PlaySel: model file headers outside the file\n");
        return -1;
    }
    // The colour table kept is the one the level's load keeps, the list's
    // last; a table of more than 256 colours anywhere refuses the file there,
    // so it refuses it here too.
    uint64_t p = list;
    uint64_t rgbs = 0;
    bool haveRgbs = false;
    uint64_t overfull = 0;
    while (ok && int32_t(word(p)) != CHUNK_END) {
        const uint32_t id = word(p);
        const uint32_t length = word(p + 4);
        if (length % 4 != 0)
            ok = false;
        if (ok && int32_t(id) == CHUNK_RGBS) {
            rgbs = p;
            haveRgbs = true;
            if (length / 4 > 256 && overfull == 0)
                overfull = length / 4;
        }
        // A chunk is an 8-byte header and its data: one at 100 with 16 data bytes is followed by
        // one at 124. The end marker is a single word without a length, hence the step of only 4
        // after the loop.
        p += 8 + uint64_t(length);
    }
    ASSERT_HERE(ok, "Can't find Packet terminator");
    if (!ok)
        return -1;
    const uint64_t after = p + 4; // the model checksums
    // Each table is a count word followed by its entries, and its end is where the next count
    // lies, so these steps must stay in this order. Three texture checksums, for example, take 4 +
    // 12 = 16 bytes.
    uint64_t q = after + 4 * models;
    q += 4 + 4ull * word(q);   // texture checksums
    q += 4 + 36ull * word(q);  // 16-colour palettes
    q += 4 + 516ull * word(q); // 256-colour palettes
    const uint64_t table = q + 4;
    const uint64_t records = word(q);
    uint64_t end = table + 4 * records;
    if (!ok || end > bytes) {
        DEBUG_printf("PlaySel: model file tables outside the file\n");
        return -1;
    }
    for (uint64_t i = 0; i < records; i++) {
        const uint64_t at = word(table + 4 * i);
        const uint32_t colours = word(at + 4);
        const uint64_t width = ok && at + 20 <= bytes ? Psx_Read16(b + at + 16) : 0;
        const uint64_t height = ok && at + 20 <= bytes ? Psx_Read16(b + at + 18) : 0;
        if (!ok)
            break;
        ASSERT_HERE(colours == 16 || colours == 256, "Invalid color depth %d", int(colours));
        // Two pixels share a byte at 16 colours, and the size is rounded up to a multiple of 4: 10
        // by 5 pixels take 25 bytes, padded to 28, or 50 padded to 52 at 256 colours.
        const uint64_t pixels = ((colours == 16 ? width * height / 2 : width * height) + 3) & ~uint64_t(3);
        // A texture must lie behind the offset table, since everything there moves by one distance
        // and the offsets are corrected by that same distance.
        if ((colours != 16 && colours != 256) || at < table + 4 * records || at + 20 + pixels > bytes) {
            ok = false;
            break;
        }
        // Textures need not be stored in table order, so the furthest end is kept. Bytes beyond it
        // are left out of the result.
        end = std::max(end, at + 20 + pixels);
    }
    uint64_t numColours = 0;
    if (ok && haveRgbs) {
        numColours = word(rgbs + 4) / 4;
        // The first oversized table decides even if a later one is fine: 300 colours followed by
        // 16 is refused. An empty last table is refused as well.
        const uint64_t worst = overfull != 0 ? overfull : numColours;
        ASSERT_HERE(worst >= 1 && worst <= 256, "Bad Numcolors %d", int(worst));
        ok = worst >= 1 && worst <= 256;
    }
    if (!ok) {
        DEBUG_printf("PlaySel: model file refused\n");
        return -1;
    }
    uint64_t write = list;
    if (haveRgbs) {
        // The kept table may overlap its destination at the start of the list, so this has to be
        // memmove. The list's own offset in the header stays valid.
        std::memmove(b + write, b + rgbs, 8 + 4 * numColours);
        Psx_Write32(b + write + 4, uint32_t(4 * numColours));
        write += 8 + 4 * numColours;
    }
    Psx_Write32(b + write, uint32_t(CHUNK_END));
    write += 4;
    // With the list at 1000, a 16-colour table of 72 bytes and 500 bytes of other chunks, the rest
    // begins at 1576 and moves to 1076, a distance of 500. A texture offset of 2000 becomes 1500,
    // and an end of 6000 gives a length of 5500.
    const uint64_t moved = after - write;
    std::memmove(b + write, b + after, end - after);
    // The offset table has itself been moved, so it is read and corrected at its new place.
    const uint64_t newTable = table - moved;
    for (uint64_t i = 0; i < records; i++)
        Psx_Write32(b + newTable + 4 * i, uint32_t(Psx_Read32(b + newTable + 4 * i) - moved));
    return int(write + (end - after));
}

// Returns a zero-filled block, or null when the allocation gives none. PlayerSpool_Free is its
// counterpart and accepts null.
void* PlayerSpool_Alloc(unsigned size)
{
    void* block = Mem_New(size, SMALLHEAP, 1, nullptr);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void PlayerSpool_Free(void* block)
{
    if (block != nullptr)
        Mem_Delete(block);
}
