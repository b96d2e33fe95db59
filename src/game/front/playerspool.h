// The skater select's model preloader: reads the skaters' model files, part
// lists and faces in the background, nearest to the current skater first, and
// keeps the model files so that a change of skater only copies one into the
// preview's region.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/player.h"

class CSuper;
class Sprite2;

constexpr int kPlayerSpoolNear = 10;          // skaters preloaded around the current one
constexpr int kPlayerSpoolModelBytes = 67584; // the block every model file is read into
constexpr int kPlayerSpoolMaxPartNames = 32;  // names read from one part list
constexpr int kPlayerSpoolRenderParts = 19;   // rows of the animation order table
constexpr const char* kPlayerSpoolAnimFile = "anims_fe";

// What the preloader fills and tells: the skater chooser. The part lists
// point into their text buffers, which the owner keeps until it goes.
class PlayerSpoolOwner {
public:
    PlayerSpoolOwner() = default;
    virtual ~PlayerSpoolOwner();
    PlayerSpoolOwner(const PlayerSpoolOwner&) = delete;
    PlayerSpoolOwner& operator=(const PlayerSpoolOwner&) = delete;

    // The current skater's model has arrived.
    virtual void refresh() = 0;

    // Takes over a part-list text of `skater`, dropping the one before.
    void KeepPartText(int skater, char* text);

    Sprite2* faces[kNumSkaters] = {};
    char* animPartNames[kPlayerSpoolMaxPartNames] = {};
    int animPartCount = 0;
    char* animPartText = nullptr; // freed by the owner's own teardown
    char* modelPartNames[kNumSkaters][kPlayerSpoolMaxPartNames] = {};
    int modelPartCount[kNumSkaters] = {};
    char* modelPartText[kNumSkaters] = {};
};

class PlayerSpool {
public:
    PlayerSpool();
    ~PlayerSpool();
    PlayerSpool(const PlayerSpool&) = delete;
    PlayerSpool& operator=(const PlayerSpool&) = delete;

    void SetOwner(PlayerSpoolOwner* owner) { mOwner = owner; }
    void Reset();
    // One pass: true while loads are in flight.
    bool Update(int current);
    void InstallLoaded();
    bool QueueNext(int current);
    void BuildAnimOrder(int skater, char** animNames, int animCount, char** modelNames, int modelCount);
    void InstallModel(int region, int skater);
    void ApplyAnimOrder(CSuper* model, int skater);
    // Frees the cached model of `skater` and keeps `buffer` (null releases);
    // `bytes` is the file's compacted size.
    void SetModel(int skater, void* buffer, uint32_t bytes = 0);
    bool IsModelReady(int skater) const;
    int CountCached() const;
    bool IsBusy() const { return mModelRequest != -1 || mPartRequest != -1 || mFaceRequest != -1; }

    // For tests and the chooser.
    const void* CachedModel(int skater) const { return ValidSkater(skater) ? mModels[skater] : nullptr; }
    int AnimOrder(int part, int skater) const { return mAnimOrder[part][skater]; }
    int LoadingSkater() const { return mLoadingSkater; }
    bool FaceReady(int skater) const { return ValidSkater(skater) && mFaceReady[skater]; }
    bool StyleB(int skater) const { return ValidSkater(skater) && mStyleB[skater]; }

private:
    static bool ValidSkater(int skater) { return skater >= 0 && skater < kNumSkaters; }
    void TakeFace();
    void TakeModel();
    void TakePartNames();

    void* mModels[kNumSkaters] = {};
    uint32_t mModelBytes[kNumSkaters] = {};
    int mAnimOrder[kPlayerSpoolRenderParts][kNumSkaters] = {};
    int mModelRequest = -1;
    int mPartRequest = -1;
    int mFaceRequest = -1;
    int mLoadingSkater = 0;
    int mModelReady[kNumSkaters] = {};
    int mFaceReady[kNumSkaters] = {};
    int mStyleB[kNumSkaters] = {};
    PlayerSpoolOwner* mOwner = nullptr;
};

// Rewrites a model file in place so that only its 'RGBs' chunk remains of the
// chunk list (the animations go), the last of several as the level's load
// keeps; returns the compacted size in bytes, or -1 when a count or offset of
// the file does not fit in its `bytes` bytes, the kept colour table is empty
// or any holds more than 256 colours (the file is then not to be used).
int PlaySel_CompactSkaterPSX(void* buffer, size_t bytes);

// A zero-filled block from heap 0 (failure is fatal), and its release.
void* PlayerSpool_Alloc(unsigned size);
void PlayerSpool_Free(void* block);
