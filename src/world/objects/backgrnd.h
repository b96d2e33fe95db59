// Background objects: far scenery (sky domes, distant hills) that the trigger
// commands place and show or hide by number, drawn centred on the camera.
#pragma once

#include <cstdint>

#include "world/objects/ob.h"

class CBackground : public CBody {
public:
    uint16_t mIndex; // the number the trigger commands address it by

    // Binds to the region of the file the last trigger command named and takes
    // the model with that checksum. The three values are not stored.
    CBackground(int modelChecksum, const CSVector& values);
    ~CBackground() override;
    // The spin step; the angles are not masked.
    void AI() override;
};

// The backgrounds' state as at program start; NumBackgrounds is its field.
struct SBackgroundState {
    // Backgrounds constructed and not yet destroyed; the next one gets this number.
    uint16_t NumBackgrounds = 0;
};
extern SBackgroundState gBackground;
extern uint16_t& NumBackgrounds;

// Hide / show the first background in BackgroundList with that number.
void Background_SetFlag(uint16_t index);
void Background_ClearFlag(uint16_t index);

// Tests: the count as at program start (the list is the object lists').
void Background_ResetForTest();
