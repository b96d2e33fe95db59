// The Direct3D model path.
#pragma once

void D3DMODEL_Startup();
