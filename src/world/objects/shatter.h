// Shattering glass and its sound.
#pragma once

void Shatter_PlaySound();
