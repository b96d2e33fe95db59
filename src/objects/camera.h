// The game camera: only what the script objects use so far.
#pragma once

#include "objects/ob.h"

class CPelko;

enum EShakeType {
    CAMERASHAKE_BIG = 0,
    CAMERASHAKE_MEDIUM = 1,
    CAMERASHAKE_SMALL = 2,
};

class CCamera : public CBody {
public:
    CSVector mShakeAmp; // shake amplitude per axis (angle units)

    CCamera(CPelko* tripod, int player);
    ~CCamera() override;
    // Starts a shake of that type; the position is passed on and not used.
    void Shake(const CVector* where, EShakeType type);
};
