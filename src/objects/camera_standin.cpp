#include "objects/camera.h"

// The camera arrives with its own module; until then it only joins and leaves
// its list and takes a shake's amplitude from the type's preset.
CCamera::CCamera(CPelko*, int) { AttachTo(&CameraList); }

CCamera::~CCamera() { DeleteFrom(&CameraList); }

void CCamera::Shake(const CVector*, EShakeType type)
{
    switch (type) {
    case CAMERASHAKE_BIG: mShakeAmp = CSVector(25, 0, 50); break;
    case CAMERASHAKE_MEDIUM: mShakeAmp = CSVector(0, 0, 30); break;
    case CAMERASHAKE_SMALL: mShakeAmp = CSVector(0, 0, 25); break;
    }
}
