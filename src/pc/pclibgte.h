// The console geometry library's set-up: the emulated co-processor needs none.
#pragma once

void InitGeom();
