// Seed scripts for the script harness, written with the script assembler.
#include <cstdint>
#include <vector>

#include "world/objects/baddy.h"
#include "world/objects/platform.h"
#include "support/trigfile.h"

using namespace fixture;

namespace {

// Turns an assembled script into a harness input. The harness takes its input apart as 16-bit
// words, low byte first, and assembles them again into the script of each object it builds; an odd
// last byte would be dropped. It ignores an input above 1024 bytes, so a seed has to stay within
// 512 words to be run at all.
std::vector<uint8_t> Words(const Script& s)
{
    Bytes b;
    s.emit(b);
    return std::vector<uint8_t>(b.begin(), b.end());
}

} // namespace

// Each script runs twice in the harness, first in a script object and then in a platform, so
// opcodes meant for one are also met by the other. Node operands refer to the five nodes the
// harness builds: 0 the script object, 1 a script point, 2 a waypoint, 3 a script object holding
// just C_END, and 4 the platform. Nodes 0 and 4 link to 2, and node 1 links to 0 and 3. A change
// to that layout changes what the node numbers here reach.
std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // A plain number is one 16-bit word and negative values are written in two's complement:
    // 0xFF9C is -100, and Long{0xFFFFFFCE} is -50 in 32 bits. An object runs at most six frames
    // and gets its signal on the odd ones, so a long wait would hide whatever follows it. Some
    // lists close on C_END_SCRIPT, C_GOTO_WAIT, C_DIE or C_PLATFORM_SHATTER in place of C_END.
    return {
        Words({C_END}),
        Words({C_WAIT, 2, V_REGISTER, 0, 5, C_ADD, V_REGISTER, 0, 10, C_SUB, V_HEALTH, 3, C_END_SCRIPT}),
        Words({C_WAIT_SIGNAL, C_IF_EQUAL, V_MY_NODE, 0, C_IF_GREATER, V_SIGNAL_COUNT, 1, C_ENDIF, C_ENDIF, C_GOTO_WAIT,
               0}),
        Words({C_FIND_LABELS, C_LABEL, 1, C_IF_LESS, V_REGISTER, 1, 3, C_ADD, V_REGISTER, 1, 1, C_GOTO_WAIT, 1, C_ENDIF,
               C_END}),
        Words(Script{C_SET_FMV_CHECKSUM} << Long{0x12345678} << C_SKIP_STRING << Str{"name"} << V_MODEL << Long{0xCAFE}
                                         << C_INIT_ITEM << Str{"item"} << C_END),
        Words({C_SPARKS,
               4,
               C_CAMERA_SHAKE,
               1,
               C_FLASH,
               255,
               0,
               0,
               10,
               0,
               C_SET_WATER_LEVEL,
               C_RAIN,
               3,
               C_WAIT_FRAME,
               C_SMOKEJET_ON,
               100,
               1,
               255,
               255,
               255,
               4,
               C_WAIT_FRAME,
               C_SMOKEJET_OFF,
               C_SOUND_ON,
               1,
               C_SOUND_OFF,
               C_END}),
        Words({C_SET_SCRIPT_NODE,
               1,
               V_REGISTER,
               2,
               V_PLAYER_DISTANCE,
               V_X,
               V_PLAYER_X,
               V_ATTRIBUTE,
               3,
               4,
               C_SIGNAL_LINKS,
               2,
               C_PULSE_NODE,
               3,
               C_SIGNAL_NODE,
               0,
               V_REGISTER,
               0,
               V_NODE_LINK,
               2,
               C_END}),
        Words({C_EXPLODE_AT_NODE,
               1,
               2,
               0xFFFF,
               3,
               4,
               C_EXPLODE,
               1,
               C_CREATE_POWERUP,
               5,
               1,
               2,
               3,
               C_PLAY_XA,
               C_SET_CAREER_FLAG,
               3,
               C_IF_CAREER_FLAG,
               3,
               C_IF_GOAL_DONE,
               2,
               C_ENDIF,
               C_ENDIF,
               C_COUNT_GOAL_OBJECT,
               1,
               C_DIE}),
        // The platform's own opcodes and variables (a script object reports them unknown).
        Words(Script{C_PLATFORM_MOVE_TO_POINT}
              << Long{100} << Long{0} << Long{0} << C_PLATFORM_MOVE_TO_NODE << 2 << C_PLATFORM_MOVE_BY << Long{0}
              << Long{0xFFFFFFCE} << Long{0} << C_PLATFORM_SCALE << 100 << 4 << C_PLATFORM_SCALE_X << 0xFF9C << 0
              << C_PLATFORM_SCALE_Y << 10 << 2 << C_PLATFORM_SCALE_Z << 5 << 1 << C_WAIT_FRAME << C_END),
        Words(Script{V_PLATFORM_GRAVITY,
                     1,
                     V_PLATFORM_MODEL_INDEX,
                     3,
                     V_PLATFORM_ANGVEL,
                     1,
                     2,
                     3,
                     V_PLATFORM_ANGACC,
                     V_RANDOM,
                     8,
                     0,
                     0,
                     V_PLATFORM_VELOCITY,
                     4,
                     0,
                     0,
                     V_PLATFORM_ANGLES,
                     0,
                     1024,
                     0,
                     V_REGISTER,
                     0,
                     V_PLATFORM_FRAMES,
                     V_ATTRIBUTE,
                     2,
                     1,
                     C_PLATFORM_MOVE_TO_NODE,
                     0x2120,
                     0}
              << V_MODEL << Long{0x1234} << C_WAIT_FRAME << V_ATTRIBUTE << 2 << 2 << C_WAIT_FRAME << C_END),
        Words({C_PLATFORM_VECTOR, 1, 2, 3, C_PLATFORM_VALUE, 4, C_PLATFORM_WATER, 1, C_SOUND_ON, 5,
               C_POSITIONAL_SOUND_ON, 6, 0, C_SOUND_OFF, C_PLATFORM_BOUNCY, 1, C_WAIT_FRAME, C_END}),
        Words({C_PLATFORM_BOUNCY, 9, C_PLATFORM_HOLD, C_PLATFORM_SHATTER}),
        Words({V_ATTRIBUTE, 1, 1, V_HEALTH, 5, C_WAIT, 3, C_PLATFORM_SHATTER, C_DIE}),
    };
}
