/*
 * Appends noted call names to a vector the caller owns; only its pointer is held, so it must
 * outlive its time as recorder.
 */
#include "runtime/standin.h"

#include "platform/reset.h"

namespace {

struct State {
    std::vector<std::string>* recorder = nullptr;
};
State gState;

} // namespace

void StandIn_Note(const char* name)
{
    if (gState.recorder != nullptr)
        gState.recorder->emplace_back(name);
}

void StandIn_SetRecorder(std::vector<std::string>* calls) { gState.recorder = calls; }

void StandIn_ResetForTest() { gState = {}; }
CORVEL_RESET("standin", 85, StandIn_ResetForTest)
