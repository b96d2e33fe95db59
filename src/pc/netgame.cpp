#include "pc/netgame.h"

#include "runtime/standin.h"

#include <cctype>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "pc/d3dtimer.h"
#include "pc/winmain.h"
#include "platform/reset.h"

NetGameState gNetGame;
int& NetLocalPlayer = gNetGame.NetLocalPlayer;

namespace {

// The user's login name, or false when there is none.
bool userName(char* out, size_t size)
{
    if (getlogin_r(out, size) == 0 && out[0] != '\0')
        return true;
    if (const passwd* pw = getpwuid(geteuid());
        pw != nullptr && pw->pw_name != nullptr && std::strlen(pw->pw_name) < size && pw->pw_name[0] != '\0') {
        std::strcpy(out, pw->pw_name);
        return true;
    }
    return false;
}

} // namespace

void NETGAME_ParseOptions(const char* text)
{
    gNetGame.enabled = true;
    gNetGame.quiet = false;
    gCmdSwitch.numPlayers = 2;
    // Skip the "-N" itself, then read letters up to the first white space.
    const char* p = text;
    if (p[0] == '-' && p[1] != '\0')
        p += 2;
    for (; *p != '\0' && !std::isspace(static_cast<unsigned char>(*p)); ++p) {
        switch (std::toupper(static_cast<unsigned char>(*p))) {
        case 'C': gNetGame.chatOnly = true; break;
        case 'H': gNetGame.host = true; break;
        case 'J': gNetGame.join = true; break;
        case 'M': gNetGame.connectionKind = 2; break;
        case 'T': gNetGame.connectionKind = 1; break;
        case 'X': gNetGame.connectionKind = 3; break;
        case 'Q': gNetGame.quiet = true; break;
        default: break;
        }
    }
}

void NETGAME_Init(HINSTANCE)
{
    gNetGame.hosting = false;
    gNetGame.inSession = false;
    gNetGame.startVblanks = Vblanks.load();
    NetLocalPlayer = 0;
    if (!userName(gNetGame.playerName, sizeof gNetGame.playerName))
        std::strcpy(gNetGame.playerName, "Player");
}

void NETGAME_Shutdown()
{
    gNetGame.enabled = false;
    gNetGame.hosting = false;
    gNetGame.inSession = false;
}

void NETGAME_StartLevel() { StandIn_Note("NETGAME_StartLevel"); }
void NETGAME_Update() { StandIn_Note("NETGAME_Update"); }
void NETGAME_EndLevel() { StandIn_Note("NETGAME_EndLevel"); }
void NETGAME_EndOfRun() { StandIn_Note("NETGAME_EndOfRun"); }
void NETGAME_SetLocalTrigger(int) { StandIn_Note("NETGAME_SetLocalTrigger"); }
void NETGAME_SetupPlayer(CPelko*) { StandIn_Note("NETGAME_SetupPlayer"); }
void NETGAME_SyncOptions() { StandIn_Note("NETGAME_SyncOptions"); }
int NETGAME_GetSharedLevel(int level)
{
    StandIn_Note("NETGAME_GetSharedLevel");
    return level;
}
void NetMenu_CreateVersusScreen() { StandIn_Note("NetMenu_CreateVersusScreen"); }
void NetMenu_UpdateVersusScreen() { StandIn_Note("NetMenu_UpdateVersusScreen"); }
void NetMenu_DeleteVersusScreen() { StandIn_Note("NetMenu_DeleteVersusScreen"); }

void NETGAME_ResetForTest() { gNetGame = {}; }
CORVEL_RESET("netgame", 110, NETGAME_ResetForTest)
