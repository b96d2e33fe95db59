// The handles the PC layer passes between its start-up steps.
#pragma once

#include "platform/window.h"

using HWND = plat::Window*;
using HINSTANCE = void*;
