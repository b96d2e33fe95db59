// The front-end shell: runs the menu screens until the player quits.
#pragma once

int FrontEnd2_Main();
