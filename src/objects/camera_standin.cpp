#include "objects/camera.h"

// No camera is created yet; the framing is the normal one.
int CCamera::GetZoom() { return mZoom; }

int CameraDistance = 290;
int CameraHeight = 150;
int CameraPitch = -108;
