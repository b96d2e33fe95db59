// Seed scripts for the script harness, written with the script assembler.
#include <cstdint>
#include <vector>

#include "world/objects/baddy.h"
#include "support/trigfile.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Words(const Script& s)
{
    Bytes b;
    s.emit(b);
    return std::vector<uint8_t>(b.begin(), b.end());
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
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
    };
}
