#include "runtime/standin.h"

namespace {
std::vector<std::string>* gRecorder = nullptr;
}

void StandIn_Note(const char* name)
{
    if (gRecorder != nullptr)
        gRecorder->emplace_back(name);
}

void StandIn_SetRecorder(std::vector<std::string>* calls) { gRecorder = calls; }
