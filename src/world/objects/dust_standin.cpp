#include "world/objects/dust.h"

// No clouds until the dust effect is built: nothing is started or held.
Dust::Dust() = default;
Dust::~Dust() = default;
void Dust::Start(int, int type) { mType = type; }
void Dust::Update(CPelko*) {}
