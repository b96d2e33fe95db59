// Seed trigger files for the level harness, from the file writer: level 0's
// own triggers; levels whose AUTOEXEC, command points and script objects load,
// clear and name object files; a script object bound to a file playing its
// animation; a platform taking the object file's first model. Each level
// loads the end-to-end level as its environment and starts at "start".
#include <cstdint>
#include <string>
#include <vector>

#include "level.h"
#include "support/endtoend.h"
#include "support/trigfile.h"
#include "world/objects/baddy.h"
#include "world/objects/trig.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Of(const TrigFile& f)
{
    const Bytes b = f.bytes();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The AUTOEXEC's start as level 0 has it: the environment, the restart point
// and the object file "items". The caller adds its commands and the end word.
Script LevelStart()
{
    return Script{128} << Str{"SkMar_T"} << 104 << 0 << 2000 << 4096 << 140 << Str{"start"} << 142 << Str{"items"};
}

void AddStart(TrigFile& f) { f.addRestart("start", {1, -30, 2}); }

// A script object made at level start, awake, ahead of the skater (the
// camera looks along -z past it).
int AddScriptObject(TrigFile& f, const Script& script, Position pos = {0, -40, -200})
{
    return f.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {NODEFLAG_CREATE_AT_START, NODEFLAG_AWAKE},
                            TrigFile::scriptObjectData(script, pos));
}

// A platform made at level start, awake, on the floor in front of the skater,
// its script idling.
int AddPlatform(TrigFile& f)
{
    return f.addObjectPoint(NODE_OBJECTPOINT, 402, {}, {NODEFLAG_CREATE_AT_START, NODEFLAG_AWAKE},
                            TrigFile::scriptObjectData(Script{C_LABEL, 0, C_GOTO_WAIT, 0}, {1, 0, -40}));
}

// Binds to `first`, plays its animation and shows itself for three frames,
// then binds to `second` (when given) and shows itself every frame after.
Script BindAndPlay(const char* first, const char* second)
{
    Script s = Script{} << C_INIT_ITEM << Str{first} << C_CYCLE_ANIM << 0 << 1;
    for (int frame = 0; frame < 3; frame++)
        s << C_DISPLAY << C_WAIT_FRAME;
    if (second)
        s << C_INIT_ITEM << Str{second};
    return s << C_LABEL << 0 << C_DISPLAY << C_GOTO_WAIT << 0;
}

// A script object that waits `frames` frames, then pulses `node`.
Script PulseAfter(int frames, int node) { return Script{C_WAIT, frames, C_PULSE_NODE, node, C_END}; }

// "bits" cleared by the AUTOEXEC (`atStart`), or by a command point that a
// script object pulses a few frames into play.
TrigFile ClearBits(bool atStart)
{
    TrigFile f;
    Script start = LevelStart();
    if (atStart)
        start << 127 << Str{"bits"};
    f.addAutoexec(start << 0xFFFF);
    AddStart(f);
    // A pick-up made at start, in the air ahead of the skater: its shadow is
    // an effect bit drawn from the file's shadow sequence.
    f.addPowerUp(21, {0, -50, -150}, 1, 1, 0xFFFF);
    if (!atStart) {
        const int clear = f.addCommandPoint(0x2001, Script{127} << Str{"bits"} << 0xFFFF);
        AddScriptObject(f, PulseAfter(3, clear));
    }
    return f;
}

// Both object files loaded; a script object bound to the first plays its
// animation, then binds to the second when given.
TrigFile Rebind(const char* first, const char* second)
{
    TrigFile f;
    f.addAutoexec(LevelStart() << 126 << Str{triglevel::kFewParts} << 126 << Str{triglevel::kManyParts} << 0xFFFF);
    AddStart(f);
    AddScriptObject(f, BindAndPlay(first, second));
    return f;
}

// A script object bound to the small file plays its animation; a few frames
// in, a command point clears that file and queues the large one, which the
// spooler loads into the region the small one left.
TrigFile ReplacedUnder()
{
    TrigFile f;
    f.addAutoexec(LevelStart() << 126 << Str{triglevel::kFewParts} << 0xFFFF);
    AddStart(f);
    AddScriptObject(f, BindAndPlay(triglevel::kFewParts, nullptr));
    const int swap = f.addCommandPoint(0x2003, Script{127} << Str{triglevel::kFewParts} << 126
                                                           << Str{triglevel::kManyParts} << 0xFFFF);
    AddScriptObject(f, PulseAfter(2, swap), {0, -40, -300});
    return f;
}

// `file` named as the object file (loaded first when `load`), and a platform
// made of its first model.
TrigFile PlatformOf(const char* file, bool load)
{
    TrigFile f;
    Script start = LevelStart();
    if (load)
        start << 126 << Str{file};
    f.addAutoexec(start << 142 << Str{file} << 0xFFFF);
    AddStart(f);
    AddPlatform(f);
    return f;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;

    // Level 0 as the end-to-end runs play it.
    const std::string level = EndToEndTriggers();
    seeds.emplace_back(level.begin(), level.end());

    // A script object playing the small file's animation, and one that
    // rebinds from the large file to the small one.
    seeds.push_back(Of(Rebind(triglevel::kFewParts, nullptr)));
    seeds.push_back(Of(Rebind(triglevel::kManyParts, triglevel::kFewParts)));

    // Clears of files nothing keeps: at start a file just loaded; in play a
    // file queued and cleared at once, then a name no region holds.
    TrigFile clears;
    clears.addAutoexec(LevelStart() << 126 << Str{triglevel::kManyParts} << 127 << Str{triglevel::kManyParts}
                                    << 0xFFFF);
    AddStart(clears);
    const int clear =
        clears.addCommandPoint(0x2002, Script{126} << Str{triglevel::kFewParts} << 127 << Str{triglevel::kFewParts}
                                                   << 127 << Str{"nowhere"} << 0xFFFF);
    AddScriptObject(clears, PulseAfter(2, clear));
    seeds.push_back(Of(clears));

    // A platform of an object file of its own.
    seeds.push_back(Of(PlatformOf(triglevel::kFewParts, true)));

    // A clear of "bits" while the HUD and the effects draw from it, at start
    // and in play; a script object rebound from a file of few parts to one of
    // many while it plays a packed animation; platforms whose models come
    // through another file's table (the skater's animation file named as the
    // object file); a file cleared under a script object while another of
    // more parts is loaded into its region.
    seeds.push_back(Of(ClearBits(true)));
    seeds.push_back(Of(ClearBits(false)));
    seeds.push_back(Of(Rebind(triglevel::kFewParts, triglevel::kManyParts)));
    seeds.push_back(Of(PlatformOf("rq7anim", false)));
    seeds.push_back(Of(ReplacedUnder()));
    return seeds;
}
