// Stand-in for the object lists until the object framework lands.
#pragma once

// Sets INPUT_EXPLOSION in mInputFlags of every body on BaddyList and on
// EnvironmentalObjectList whose mCBodyFlags lacks CBODY_ZOMBIE.
void ObjectsStub_SignalExplosion();
