// What happened in the world this frame that the game acts on: the skater's
// combos, bails and gaps, the pick-ups and goal objects. The world posts them
// as they happen; the game reads the list once a frame, after the world's
// update (Main_ReadWorldEvents), each of its modules taking what concerns it
// (the crowd, the panel, the career, the replays), and then empties it.
#pragma once

class CPelko;

enum EWorldEvent {
    EVENT_COMBO_STARTED, // a combo opened
    EVENT_TRICK_SCORED,  // a trick went on the open combo: name, points (negative: does not decay)
    EVENT_COMBO_LANDED,  // value: the combo's value (0 with no tricks), landed: the landed total
                         // counting into the score; tricks: the combo's trick names
    EVENT_BAIL,          // value: the combo thrown away (0 with none), speed: the fall's speed in units
    EVENT_GAP_ACHIEVED,  // gap: the gap table's index
    EVENT_TRICK_GAP,     // gap: a pending trick gap whose combo landed with the goal's trick
    EVENT_LETTER,        // letter: 0..4 of the pick-up word, complete: the word is whole
    EVENT_GOAL_OBJECT,   // a goal object was collected
};

constexpr int kMaxEventTricks = 20;

struct SWorldEvent {
    EWorldEvent type = EVENT_COMBO_STARTED;
    CPelko* skater = nullptr;
    const char* name = nullptr;
    int points = 0;
    int value = 0;
    int landed = 0;
    int speed = 0;
    int gap = -1;
    int letter = 0;
    bool complete = false;
    int numTricks = 0;
    const char* tricks[kMaxEventTricks] = {};
};

// Adds an event; a full list (nobody read it for a long while) keeps the
// first events and drops the rest, with a log line.
void Events_Post(const SWorldEvent& event);
int Events_Count();
const SWorldEvent& Events_At(int index);
void Events_Clear();

// Tests: an empty list.
void Events_ResetForTest();
