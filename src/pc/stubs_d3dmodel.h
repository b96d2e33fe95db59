// Stand-in for the model path's start-up until the model path lands.
#pragma once

void D3DMODEL_Startup();
