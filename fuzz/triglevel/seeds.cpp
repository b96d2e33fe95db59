// Seed trigger files for the level harness, from the file writer: level 0's
// own triggers; levels whose AUTOEXEC, command points and script objects load,
// clear and name object files; a script object bound to a file playing its
// animation; a platform taking the object file's first model; effects whose
// pictures come from a second sprite file or the jet's texture file (pick-up
// shadows, the landing's dust, smoke jets, a platform's shards), with those
// files cleared and loaded again at the AUTOEXEC and in play. Each level
// loads the end-to-end level as its environment and starts at "start".
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "level.h"
#include "support/effectfiles.h"
#include "support/endtoend.h"
#include "support/trigfile.h"
#include "world/objects/baddy.h"
#include "world/objects/platform.h"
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

// A script object, made at start, that pulses each node at its frame of
// play (frame 0 is the first), in order.
struct PulseAt {
    int frame;
    int node;
};
Script PulsesAt(std::initializer_list<PulseAt> steps)
{
    Script s;
    int now = 0;
    for (const PulseAt& p : steps) {
        // A wait of n resumes the script n + 1 frames on.
        if (p.frame > now)
            s << C_WAIT << p.frame - now - 1;
        now = std::max(now, p.frame);
        s << C_PULSE_NODE << p.node;
    }
    return s << C_END;
}

// A command point of loads (126), clears (127) and object-file names (142),
// in order.
int AddFileCommands(TrigFile& f, uint32_t id, std::initializer_list<std::pair<int, const char*>> commands)
{
    Script s;
    for (const auto& [command, file] : commands)
        s << command << Str{file};
    return f.addCommandPoint(id, s << 0xFFFF);
}

// Where the effects' levels start the skater: 17 units above the floor of
// terrain 6, so that it lands there eight frames into play and its landing
// raises a dust cloud a frame from the tenth on. It rolls toward -z; the
// effects' objects stand ahead of it, in view.
constexpr Position kDustStart = {-200, -49, 900};
Position Ahead(int32_t across, int32_t y, int32_t ahead) { return {kDustStart.x + across, y, kDustStart.z - ahead}; }

// The AUTOEXEC's start with these `files` loaded, `objectFile` named as the
// object file when given, then the `cleared` files cleared.
TrigFile EffectsLevel(std::initializer_list<const char*> files, const char* objectFile = nullptr,
                      std::initializer_list<const char*> cleared = {})
{
    TrigFile f;
    Script start = LevelStart();
    for (const char* file : files)
        start << 126 << Str{file};
    if (objectFile)
        start << 142 << Str{objectFile};
    for (const char* file : cleared)
        start << 127 << Str{file};
    f.addAutoexec(start << 0xFFFF);
    f.addRestart("start", kDustStart);
    return f;
}

// A pick-up in the air ahead of the skater, made at start or when pulsed,
// far enough ahead that the skater does not take it: its shadow is a quad
// bit that takes the "Shadow" frames of the newest file that has them when
// it is made.
int AddShadowed(TrigFile& f, bool atStart, int32_t across = 0)
{
    return f.addPowerUp(21, Ahead(across, -50, 500), atStart ? 1 : 0, 1, 0xFFFF);
}

// A script object, made at start or when pulsed, that starts a smoke jet
// (length, damage, colour and scroll) and stays: the jet's ribbon takes the
// jet's texture from whichever file carries it when it starts.
int AddJet(TrigFile& f, bool atStart, int32_t across = 20)
{
    std::vector<uint8_t> flags = {NODEFLAG_AWAKE};
    if (atStart)
        flags.push_back(NODEFLAG_CREATE_AT_START);
    const Script jet{C_SMOKEJET_ON, 200, 0, 128, 96, 64, 4, C_LABEL, 0, C_GOTO_WAIT, 0};
    return f.addObjectPoint(NODE_OBJECTPOINT, 203, {}, flags, TrigFile::scriptObjectData(jet, Ahead(across, -40, 200)));
}

// A platform of the object file's first model, made at start, that breaks
// into shards at `frame`: each shard keeps the texture of its face.
void AddShattering(TrigFile& f, int frame)
{
    f.addObjectPoint(NODE_OBJECTPOINT, 402, {}, {NODEFLAG_CREATE_AT_START, NODEFLAG_AWAKE},
                     TrigFile::scriptObjectData(Script{C_WAIT, frame, C_PLATFORM_SHATTER}, Ahead(-20, -40, 120)));
}

// The script object that pulses the level's command points and pick-ups at
// their frames, standing out of the effects' way.
void AddDirector(TrigFile& f, std::initializer_list<PulseAt> steps)
{
    AddScriptObject(f, PulsesAt(steps), Ahead(0, -40, 300));
}

// The second sprite file loaded by the AUTOEXEC after "bits"; a pick-up's
// shadow made from its "Shadow" frames; the file cleared in play while the
// shadow draws, loaded again, and a second pick-up shadowed from it.
TrigFile ShadowOfSprites()
{
    TrigFile f = EffectsLevel({triglevel::kSprites});
    AddShadowed(f, true);
    const int clear = AddFileCommands(f, 0x2101, {{127, triglevel::kSprites}});
    const int load = AddFileCommands(f, 0x2102, {{126, triglevel::kSprites}});
    const int later = AddShadowed(f, false, 30);
    AddDirector(f, {{3, clear}, {5, load}, {8, later}});
    return f;
}

// The sprite file loaded in play; a pick-up made once it is in shadows from
// it; the file cleared; a pick-up made after the clear shadows from "bits".
TrigFile ShadowLoadedInPlay()
{
    TrigFile f = EffectsLevel({});
    const int load = AddFileCommands(f, 0x2111, {{126, triglevel::kSprites}});
    const int clear = AddFileCommands(f, 0x2112, {{127, triglevel::kSprites}});
    const int first = AddShadowed(f, false);
    const int second = AddShadowed(f, false, 30);
    AddDirector(f, {{0, load}, {3, first}, {5, clear}, {6, second}});
    return f;
}

// The sprite file and the jet's texture file loaded and cleared by the
// AUTOEXEC: the shadow, the dust and the jet made in play find "bits" again,
// or no texture at all.
TrigFile ClearedByTheAutoexec()
{
    TrigFile f = EffectsLevel({triglevel::kSprites, triglevel::kJetTexture}, nullptr,
                              {triglevel::kSprites, triglevel::kJetTexture});
    AddShadowed(f, true);
    AddJet(f, true);
    return f;
}

// The sprite file loaded by the AUTOEXEC; the landing's dust clouds take its
// "smoke" frames; the file cleared while they rise.
TrigFile DustOfSprites()
{
    TrigFile f = EffectsLevel({triglevel::kSprites});
    const int clear = AddFileCommands(f, 0x2121, {{127, triglevel::kSprites}});
    AddDirector(f, {{12, clear}});
    return f;
}

// The jet's texture file loaded by the AUTOEXEC; a jet whose ribbon takes
// that texture; the file cleared while the jet draws, loaded again, and a
// second jet started from it.
TrigFile JetOfTextureFile()
{
    TrigFile f = EffectsLevel({triglevel::kJetTexture});
    AddJet(f, true);
    const int clear = AddFileCommands(f, 0x2131, {{127, triglevel::kJetTexture}});
    const int load = AddFileCommands(f, 0x2132, {{126, triglevel::kJetTexture}});
    const int later = AddJet(f, false, -20);
    AddDirector(f, {{3, clear}, {5, load}, {8, later}});
    return f;
}

// The jet's texture file loaded in play; a jet started once it is in; the
// file cleared; a jet started after the clear finds no texture.
TrigFile JetLoadedInPlay()
{
    TrigFile f = EffectsLevel({});
    const int load = AddFileCommands(f, 0x2141, {{126, triglevel::kJetTexture}});
    const int clear = AddFileCommands(f, 0x2142, {{127, triglevel::kJetTexture}});
    const int first = AddJet(f, false);
    const int second = AddJet(f, false, -20);
    AddDirector(f, {{0, load}, {3, first}, {5, clear}, {6, second}});
    return f;
}

// The jet's texture file named as the object file; a platform of its model
// breaks into shards of its texture; the file cleared while they fly.
TrigFile ShardsOfTextureFile()
{
    TrigFile f = EffectsLevel({triglevel::kJetTexture}, triglevel::kJetTexture);
    AddShattering(f, 1);
    const int clear = AddFileCommands(f, 0x2151, {{127, triglevel::kJetTexture}});
    AddDirector(f, {{4, clear}});
    return f;
}

// Shadows, dust, a jet and shards live together, drawn from both files; at
// `clearAt` one command point clears the sprite file, the jet's texture file
// and "bits" (which stays, refused); a frame later the sprite file is loaded
// again, and a pick-up made once it is in shadows from it. (The load waits a
// frame so that the harness's census looks in between: a file loaded again
// into the block just freed would make a pointer left into the old one look
// sound.) At frame 0 the effects are not made yet but for the shadow and the
// jet.
TrigFile EffectsCleared(int clearAt)
{
    TrigFile f = EffectsLevel({triglevel::kSprites, triglevel::kJetTexture}, triglevel::kJetTexture);
    AddShadowed(f, true);
    AddJet(f, true);
    AddShattering(f, 1);
    const int clear =
        AddFileCommands(f, 0x2161, {{127, triglevel::kSprites}, {127, triglevel::kJetTexture}, {127, "bits"}});
    const int load = AddFileCommands(f, 0x2162, {{126, triglevel::kSprites}});
    const int later = AddShadowed(f, false, 30);
    AddDirector(f, {{clearAt, clear}, {clearAt + 1, load}, {clearAt + 3, later}});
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

    // Effects whose pictures a file loaded after "bits" answers for, and
    // that file cleared under them, loaded in play or cleared at start:
    // shadows, dust clouds, smoke jets and shards, apart and together.
    seeds.push_back(Of(ShadowOfSprites()));
    seeds.push_back(Of(ShadowLoadedInPlay()));
    seeds.push_back(Of(ClearedByTheAutoexec()));
    seeds.push_back(Of(DustOfSprites()));
    seeds.push_back(Of(JetOfTextureFile()));
    seeds.push_back(Of(JetLoadedInPlay()));
    seeds.push_back(Of(ShardsOfTextureFile()));
    seeds.push_back(Of(EffectsCleared(0)));
    seeds.push_back(Of(EffectsCleared(11)));
    // Level 0's own triggers with both files loaded under a jet and a shadow,
    // as the level tests have them: cleared by the AUTOEXEC, and in play.
    for (const std::string& level : {EffectsLevelTriggers({kSecondSpritesName, kJetTextureName, "bits"}),
                                     EffectsLevelTriggers({}, {kSecondSpritesName, kJetTextureName, "bits"}, 4)})
        seeds.emplace_back(level.begin(), level.end());
    return seeds;
}
