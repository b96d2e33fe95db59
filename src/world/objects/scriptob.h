// The generic scripted object of trigger nodes with object type 203: invisible,
// it runs its script for signals, sounds, effects, rain and smoke jets.
#pragma once

#include <cstdint>

#include "world/objects/baddy.h"

class CBeamRibbon;
class CGPolyLine;

// One rain drop: its fall per frame and its line.
struct SRainDrop {
    CVector mVel;
    CGPolyLine* mpDrop;
};

// The percentage the loop sounds use during their refresh; nothing sets it.
constexpr int ScriptLoopSoundVolume = 0;

class CScriptObject : public CBaddy {
public:
    uint16_t mRainCount;
    SRainDrop* mpRain;
    CBeamRibbon* mpJet;
    int mLoopSound;
    int mLoopSoundPeriod;
    int mLoopSoundVolume;

    // nodeData: the object's position, angles and script inside node `node`.
    CScriptObject(const void* nodeData, uint16_t node);
    ~CScriptObject() override;
    void AI() override;
    int ExecuteCommand(uint16_t word) override;
    void SetVariable(uint16_t code) override;

private:
    void StartJet(uint32_t texture);
    void StartRain(int count);
    void DeleteRain();
    void PlaceDrop(SRainDrop& drop, const CVector& head) const;
};
