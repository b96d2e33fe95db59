/*
 * Runs a two-machine game over the DPLAY connection: it opens the session, agrees on options
 * before a level, exchanges messages during it and closes the session afterwards. Nearly all state
 * sits in gNetGame, and the own and peer states drive both handshakes. NETGAME_Update is the hub:
 * it sends what is due, then hands received messages to NETGAME_Dispatch, whose handlers write the
 * peer's data back into gNetGame or pass it to the PC services. A handler may end the session, so
 * loops test inSession again after messages are taken. The expected order is ParseOptions, Init,
 * SyncOptions, StartLevel, Update every frame, EndLevel.
 */
#include "pc/netgame.h"

#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/d3dtimer.h"
#include "pc/pcinput.h"
#include "pc/services.h"
#include "pc/winmain.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/reset.h"
#include "platform/window.h"
#include "runtime/debug.h"
#include "runtime/globals.h"

NetGameState gNetGame;
// Bound to the field inside gNetGame, so both names share one value. Assigning a fresh struct to
// gNetGame, as the test reset does, keeps the reference valid.
int& NetLocalPlayer = gNetGame.NetLocalPlayer;

const GUID kNetGameApplication = {0x5C, 0x0E, 0x71, 0x2A, 0x93, 0x4B, 0x4F, 0x1D,
                                  0xA6, 0x58, 0x2C, 0x91, 0x7E, 0x03, 0xB4, 0xD2};

namespace {

constexpr const char* kSource = "netgame.cpp";
// With the spacing below, the end of a level lasts 20 * 6 = 120 vertical blanks. Scores go out
// unguaranteed, so repeating them makes up for lost ones.
constexpr int kFinalScoreRounds = 20;
constexpr unsigned kFinalScoreSpacing = 6;
// Vertical blanks between two requests for the peer's options in NETGAME_SyncOptions.
constexpr unsigned kControlResend = 60;
// Bytes. At this queue length or above, NETGAME_Update holds back the next state rather than pile
// more onto a slow link.
constexpr int kSendQueueLimit = 100;
// Messages taken in one pass at most, so a flooding peer cannot hold a frame.
constexpr int kMaxMessagesPerPass = 256;

// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12. Bits above the low 16
// are dropped, which put32 relies on when it passes the whole word for its lower half.
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The upper half is widened to unsigned before the shift, so a set top bit never lands in the sign
// of an int.
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16; }

DPlayConnection* conn() { return DPLAY_Connection(); }

void refuse(const char* what, DPID sender, const char* why)
{
    DEBUG_printf("Net: refused %s message from %X: %s\n", what, sender, why);
}

// Guaranteed delivery is for messages that matter once: options, pause, control and chat. State
// and score go asynchronously, since a newer one replaces a lost one.
void send(const uint8_t* data, size_t size, bool guaranteed)
{
    DPLAY_Send(conn(), data, int(size), 0, guaranteed ? DPSEND_GUARANTEED : DPSEND_ASYNC);
}

// The short name of a player, or "unknown".
void playerName(DPID id, char* out, size_t size)
{
    DPNAME* name = nullptr;
    const char* text = "unknown";
    if (DPLAY_GetPlayerName(conn(), id, &name) == DP_OK && name->lpszShortNameA != nullptr)
        text = name->lpszShortNameA;
    std::snprintf(out, size, "%s", text);
}

// A system message's player name, cut to its field.
void systemName(const uint8_t* data, char* out, size_t size)
{
    // Reads a full name field from offset 12, so the caller must have checked the message size
    // first. The last byte is overwritten with a zero because the sender's field need not be
    // terminated.
    char name[plat::kNetNameSize];
    std::memcpy(name, data + 12, sizeof name);
    name[sizeof name - 1] = '\0';
    std::snprintf(out, size, "%s", name[0] != '\0' ? name : "unknown");
}

// Handles the session's own messages. As read here, the type is at offset 0, the player id at 4,
// the player count at 8 and the name at 12. The length test must come before any of these reads.
void receiveSystem(const uint8_t* data, uint32_t size)
{
    if (size < plat::kNetSystemMessageSize) {
        refuse("system", 0, "shorter than its layout");
        return;
    }
    const uint32_t type = get32(data);
    char name[plat::kNetNameSize];
    char line[256];
    systemName(data, name, sizeof name);
    switch (type) {
    case DPSYS_CREATEPLAYERORGROUP:
        conn()->players = get32(data + 8);
        // The first player to appear becomes the peer, and later ones do not replace it. 0 means
        // that no peer is fixed yet.
        if (gNetGame.pinnedPeer == 0)
            gNetGame.pinnedPeer = get32(data + 4);
        std::snprintf(line, sizeof line, "\"%s\" has joined\r\n", name);
        NETGAME_ChatLine(line);
        DEBUG_printf("\"%s\" has joined  %d Players\r\n", name, int(conn()->players));
        break;
    case DPSYS_DESTROYPLAYERORGROUP:
        std::snprintf(line, sizeof line, "\"%s\" has left\r\n", name);
        NETGAME_ChatLine(line);
        DEBUG_printf("%s", line);
        // The one peer gone, network play ends: its skater no longer rolls on
        // by a speed nobody sends any more.
        if (get32(data + 4) == gNetGame.pinnedPeer && !gNetGame.chatOnly)
            NETGAME_Shutdown();
        break;
    case DPSYS_SESSIONLOST:
        DEBUG_printf("Net Session Lost!\n");
        // Clears inSession, which also stops the receive loop in NETGAME_Update that led here.
        NETGAME_Shutdown();
        break;
    case DPSYS_HOST:
        // From now on this machine counts as host wherever the connection's flag is asked: it
        // sends the cars and no longer takes the time left from the peer.
        conn()->host = 1;
        NETGAME_ChatLine("You have become the host\r\n");
        break;
    case DPSYS_SETSESSIONDESC:
        conn()->players = get32(data + 8);
        DEBUG_printf("Session: %d Players\r\n", int(conn()->players));
        break;
    default: break;
    }
}

// Decodes a state, lets the skater's side apply it, and only then takes over its flags and
// triggers. applyState returns a negative number for a refused state, 0 when there is no remote
// skater yet, and a positive number when it was applied.
void receiveState(DPID sender, const uint8_t* data, uint32_t size)
{
    NetStateMsg m;
    const char* why = nullptr;
    if (!NetMsg_ReadState(data, size, &m, &why)) {
        refuse("state", sender, why);
        return;
    }
    const int applied = PcServices().applyState(m, &why);
    if (applied < 0) {
        refuse("state", sender, why);
        return;
    }
    // The triggers are left unread too, which loses nothing: the peer repeats a trigger until it
    // is acknowledged.
    if (applied == 0)
        return; // no remote skater yet
    // Tells NETGAME_Update that this pass brought a state, so it does not raise NETEVENT_NOSTATE.
    gNetGame.stateReceived = true;
    // Only the joining side follows the peer's clock; the host keeps its own.
    if (conn()->host == 0)
        gNetGame.hostTimeLeft = m.timeLeft;
    // An assignment, not an OR: the flags of earlier passes, including a NETEVENT_NOSTATE raised
    // here, are replaced.
    gNetGame.receivedEventFlags = m.events;
    // A repeated trigger is acknowledged again, because the earlier acknowledgement may have been
    // lost. The count therefore includes repeats.
    if (m.trigger != 0) {
        NETGAME_AddTrigger(m.trigger, &gNetGame.receivedTriggers);
        NETGAME_AddTrigger(m.trigger, &gNetGame.acknowledgements);
        gNetGame.receivedTriggerCount++;
    }
    // The peer has our trigger, so NETGAME_SendState can stop offering it.
    if (m.ack != 0)
        NETGAME_RemoveTrigger(&gNetGame.localTriggers, m.ack);
    if (m.trigger != 0 || m.ack != 0)
        DEBUG_printf("Rcv Trigger %X  Ack %X\n", m.trigger, m.ack);
}

// Checks an options message in full before storing any of it, so a refused one leaves the previous
// peer options as they were. Accepted options end the joiner's wait in NETGAME_SyncOptions, and
// the state byte moves both handshakes on.
void receiveOptions(DPID sender, const uint8_t* data, uint32_t size)
{
    if (size != kNetOptionsSize) {
        refuse("options", sender, "not 16 bytes");
        return;
    }
    NetOptions own;
    PcServices().readOptions(&own);
    const int state = data[8], s1 = data[9], s2 = data[10], level = data[11], game = data[12];
    // The values come from unsigned bytes, so only upper bounds are needed. The level is checked
    // against this machine's own count: with 12 levels, 11 passes and 12 is refused.
    if (state > NETSTATE_ENDING || s1 > kNetMaxSkater || s2 > kNetMaxSkater || level >= own.levelCount ||
        game > kNetMaxGameType) {
        refuse("options", sender, "a value out of range");
        return;
    }
    gNetGame.remoteId = sender;
    gNetGame.peerStamp = get32(data + 4);
    gNetGame.peerState = state;
    // The level count is not part of the message; the local one is stored with the peer's choices.
    gNetGame.peerOptions = {s1, s2, level, game, own.levelCount};
    gNetGame.peerOptionsArrived = true;
    DEBUG_printf("Recv Options: %d %d %d\n", s1, s2, level);
}

// The score is at offset 8 and the tags at 12, both read back as signed. The message must have
// exactly its fixed size.
void receiveScore(DPID sender, const uint8_t* data, uint32_t size)
{
    if (size != kNetScoreSize) {
        refuse("score", sender, "not 20 bytes");
        return;
    }
    const int32_t score = int32_t(get32(data + 8)), tags = int32_t(get32(data + 12));
    PcServices().applyScore(score, tags);
    char line[64];
    std::snprintf(line, sizeof line, "Score: %d\r\n", score);
    NETGAME_ChatLine(line);
    DEBUG_printf("Score: %d   %d\n", score, int(EndCode));
}

// Takes a message from a player. NETGAME_Dispatch has already made sure that the type word is
// present; each type checks its own length beyond that.
void receiveGame(DPID sender, const uint8_t* data, uint32_t size)
{
    // If a game message arrives before the session has announced a player, its sender becomes the
    // peer. Everyone else is refused from then on.
    if (gNetGame.pinnedPeer == 0)
        gNetGame.pinnedPeer = sender;
    if (sender != gNetGame.pinnedPeer) {
        refuse("game", sender, "not from the peer of this session");
        return;
    }
    char line[256];
    const uint32_t type = get32(data);
    switch (type) {
    case NETMSG_CHAT: {
        // The text must end inside the message, since it is printed as a C string below. A message
        // of just 4 bytes leaves nothing to search and is refused as well.
        const void* end = std::memchr(data + 4, 0, size - 4);
        if (end == nullptr) {
            refuse("chat", sender, "text without its end");
            return;
        }
        char name[plat::kNetNameSize];
        playerName(sender, name, sizeof name);
        std::snprintf(line, sizeof line, "%s>\t%s\r\n", name, reinterpret_cast<const char*>(data + 4));
        NETGAME_ChatLine(line);
        break;
    }
    case NETMSG_STATE: receiveState(sender, data, size); break;
    case NETMSG_PAUSE:
        if (size != kNetPauseSize) {
            refuse("pause", sender, "not 12 bytes");
            return;
        }
        // The peer's pause is only reported as a chat line; the local pause state stays as it is.
        std::snprintf(line, sizeof line, "Pause: %d\r\n", int(get32(data + 8)));
        NETGAME_ChatLine(line);
        break;
    case NETMSG_SCORE: receiveScore(sender, data, size); break;
    case NETMSG_OPTIONS: receiveOptions(sender, data, size); break;
    case NETMSG_CONTROL: {
        if (size != kNetControlSize) {
            refuse("control", sender, "not 12 bytes");
            return;
        }
        const int command = get16(data + 8), value = get16(data + 10);
        // Command 2 with value 6 asks for our options, the request that NETGAME_SyncOptions
        // repeats while it waits.
        if (command == 2 && value == 6)
            NETGAME_SendOptions();
        else if (command == 6)
            DEBUG_printf("Net: control command 6 (end the program) from %X ignored\n", sender);
        break;
    }
    default:
        std::snprintf(line, sizeof line, "Msg Type: %d\r\n", int(type));
        NETGAME_ChatLine(line);
        refuse("unknown", sender, "a type of no message");
        break;
    }
}

// Waits a little between passes of a handshake, so it does not spin. False
// when a quit message was taken (posted again for the caller's own loop); the
// window's close ends the program from the window's handler.
bool handshakePass()
{
    // Messages are taken here, so the peer's answer, or the end of the session, can show up in
    // gNetGame during this call. Callers must look at inSession again afterwards.
    NETGAME_Update();
    PCINPUT_Poll();
    const long r = WinYield();
    if (r != kWinYieldContinue) {
        plat::PostQuitMessage(int(r));
        return false;
    }
    SimVblank();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

} // namespace

// Returns the bytes written, or 0 with the buffer untouched if it is too small. Two cars need 88 +
// 2 * 28 = 144 bytes. A car count above the limit is written as no cars at all, not cut to four.
size_t NetMsg_WriteState(const NetStateMsg& m, uint8_t* out, size_t size)
{
    const uint32_t cars = m.carCount <= uint32_t(kNetMaxCars) ? m.carCount : 0;
    const size_t total = kNetStateSize + kNetCarSize * cars;
    if (size < total)
        return 0;
    // Some offsets, such as 10, 11, 59 and 65, belong to no field; clearing first sends them as
    // zeros instead of leftover memory.
    std::memset(out, 0, total);
    put32(out, NETMSG_STATE);
    put32(out + 4, uint32_t(m.timeLeft));
    put16(out + 8, m.flags);
    for (int i = 0; i < 3; ++i) {
        put32(out + 12 + 4 * i, uint32_t(m.pos[i]));
        put32(out + 24 + 4 * i, uint32_t(m.vel[i]));
    }
    for (int i = 0; i < 9; ++i)
        put16(out + 36 + 2 * i, uint16_t(m.matrix[i]));
    put16(out + 54, uint16_t(m.frame));
    put16(out + 56, m.anim);
    out[58] = m.animMode;
    put32(out + 60, uint32_t(m.physicsState));
    out[64] = uint8_t(m.animDir);
    put16(out + 66, uint16_t(m.pingPongStart));
    put16(out + 68, uint16_t(m.pingPongEnd));
    put16(out + 70, uint16_t(m.pingPongFrame));
    put32(out + 72, m.events);
    put32(out + 76, m.trigger);
    put32(out + 80, m.ack);
    // The checked count, not m.carCount, so it agrees with the message length that the reader
    // compares it with.
    put32(out + 84, cars);
    for (uint32_t c = 0; c < cars; ++c) {
        // Car records follow the fixed part without gaps: the first starts at 88, the second at
        // 116.
        uint8_t* r = out + kNetStateSize + kNetCarSize * c;
        const NetCarRecord& car = m.cars[c];
        for (int i = 0; i < 3; ++i) {
            put32(r + 4 * i, uint32_t(car.pos[i]));
            put16(r + 12 + 2 * i, uint16_t(car.angles[i]));
        }
        put16(r + 18, car.node);
        put16(r + 20, car.type);
        put32(r + 24, uint32_t(car.roadNode));
    }
    return total;
}

// The checks build on each other: the length must cover the fixed part before the car count at 84
// is read, and the count must be in range before it sizes the message and fills the array. On
// failure `out` is not changed. The field values themselves are not judged here; that is left to
// applyState.
bool NetMsg_ReadState(const uint8_t* data, size_t size, NetStateMsg* out, const char** why)
{
    if (size < kNetStateSize) {
        *why = "shorter than its layout";
        return false;
    }
    const uint32_t cars = get32(data + 84);
    if (cars > uint32_t(kNetMaxCars)) {
        *why = "more than four cars";
        return false;
    }
    // The length must match exactly: 144 bytes are accepted only with a count of 2.
    if (size != kNetStateSize + kNetCarSize * cars) {
        *why = "its length does not match its cars";
        return false;
    }
    NetStateMsg& m = *out;
    m.timeLeft = int32_t(get32(data + 4));
    m.flags = get16(data + 8);
    for (int i = 0; i < 3; ++i) {
        m.pos[i] = int32_t(get32(data + 12 + 4 * i));
        m.vel[i] = int32_t(get32(data + 24 + 4 * i));
    }
    // The 16-bit casts restore the sign: the wire value 0xFFFF becomes -1, not 65535.
    for (int i = 0; i < 9; ++i)
        m.matrix[i] = int16_t(get16(data + 36 + 2 * i));
    m.frame = int16_t(get16(data + 54));
    m.anim = get16(data + 56);
    m.animMode = data[58];
    m.physicsState = int32_t(get32(data + 60));
    m.animDir = int8_t(data[64]);
    m.pingPongStart = int16_t(get16(data + 66));
    m.pingPongEnd = int16_t(get16(data + 68));
    m.pingPongFrame = int16_t(get16(data + 70));
    m.events = get32(data + 72);
    m.trigger = get32(data + 76);
    m.ack = get32(data + 80);
    m.carCount = cars;
    for (uint32_t c = 0; c < cars; ++c) {
        const uint8_t* r = data + kNetStateSize + kNetCarSize * c;
        NetCarRecord& car = m.cars[c];
        for (int i = 0; i < 3; ++i) {
            car.pos[i] = int32_t(get32(r + 4 * i));
            car.angles[i] = int16_t(get16(r + 12 + 2 * i));
        }
        car.node = get16(r + 18);
        car.type = get16(r + 20);
        car.roadNode = int32_t(get32(r + 24));
    }
    return true;
}

// `out` must hold kNetOptionsSize bytes. Each choice is cut to one byte, and the last three bytes
// stay zero.
size_t NetMsg_WriteOptions(uint32_t stamp, int ownState, const NetOptions& o, uint8_t* out)
{
    std::memset(out, 0, kNetOptionsSize);
    put32(out, NETMSG_OPTIONS);
    put32(out + 4, stamp);
    out[8] = uint8_t(ownState);
    out[9] = uint8_t(o.skater1);
    out[10] = uint8_t(o.skater2);
    out[11] = uint8_t(o.level);
    out[12] = uint8_t(o.game);
    return kNetOptionsSize;
}

// Each letter sets one thing, in either case and in any order; unknown letters are passed over.
// "-NHT" asks to host with connection kind 1. If several of M, T and X are given, the last one
// wins.
void NETGAME_ParseOptions(const char* text)
{
    gNetGame.enabled = true;
    gNetGame.quiet = false;
    gCmdSwitch.numPlayers = 2;
    // Skip the "-N" itself, then read letters up to the first white space.
    const char* p = text;
    if (p[0] == '-' && p[1] != '\0')
        p += 2;
    // The casts matter: the ctype functions are undefined for a negative char.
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

// Resets the session's part of gNetGame but keeps what the command line chose, so
// NETGAME_ParseOptions must run before it. When networking is enabled it connects at once.
void NETGAME_Init(HINSTANCE instance)
{
    gNetGame.hosting = false;
    gNetGame.inSession = false;
    gNetGame.startVblanks = Vblanks.load();
    gNetGame.lastReceiveTime = Vblanks.load();
    gNetGame.ownState = gNetGame.peerState = NETSTATE_NONE;
    gNetGame.localId = gNetGame.remoteId = gNetGame.pinnedPeer = 0;
    NetLocalPlayer = 0;
    gNetGame.viewIndex = 0;
    gNetGame.stateInterval = 1;
    gNetGame.instance = instance;
    gNetGame.tcpipPrepared = false;
    // Without a user name from the platform, the player still needs one, as it also names a hosted
    // session.
    if (!plat::UserName(gNetGame.playerName, sizeof gNetGame.playerName))
        std::strcpy(gNetGame.playerName, "Player");
    if (gNetGame.enabled)
        NETGAME_Connect();
}

void NETGAME_Connect()
{
    if (!gNetGame.enabled)
        return;
    DPlayConnection* c = DPLAY_Init();
    // A lobby connection that succeeds bypasses both the hosting and the dialog below.
    if (DPLAY_ConnectLobby(c) != DP_OK) {
        if (gNetGame.host || gNetGame.join) {
            DPLAY_Create(c);
            DPLAY_ConnectTCPIP(c, gNetGame.hostAddress);
            gNetGame.tcpipPrepared = true;
        }
        // A requested host opens its session without asking, under the player's own name.
        // Otherwise the dialog decides, unless it is to be skipped.
        if (gNetGame.host) {
            if (DPLAY_HostSession(c, gNetGame.playerName, gNetGame.playerName, kNetGameApplication) != DP_OK) {
                DPLAY_Close(c);
                return;
            }
        } else if (!gNetGame.skipDialog) {
            if (NETGAME_ShowConnectionDialog(gNetGame.instance, c) != DP_OK) {
                DPLAY_Close(c);
                return;
            }
        }
        if (gNetGame.host || !gNetGame.skipDialog) {
            gNetGame.inSession = true;
            // Read from the connection, since the dialog can end in hosting as well as in joining.
            gNetGame.hosting = c->host != 0;
            gNetGame.localId = c->player;
            DEBUG_printf("Net game inited: id %d,%d\n", int(gNetGame.localId), int(gNetGame.remoteId));
        }
    }
    gNetGame.lastReceiveTime = Vblanks.load();
    // Chat-only mode has no game to go on to: once the dialog call returns, a quit message is
    // posted for the program's message loop.
    if (gNetGame.chatOnly) {
        NETGAME_RunChatDialog(c);
        plat::PostQuitMessage(0);
    }
    DPLAY_SetMaxPlayers(c, 2);
}

// Ends network play and puts the players back to single play. It can be called from inside a
// message handler, so callers up the chain must not assume that a session still exists. It also
// clears `enabled`, so NETGAME_Connect does nothing until the switch is set again.
void NETGAME_Shutdown()
{
    DPlayConnection* c = conn();
    // The connection must be shut down before its record is wiped by the next line.
    DPLAY_Shutdown(c);
    *c = DPlayConnection{};
    // A game frozen while it waited for the peer goes on alone.
    if (gNetGame.ownState == NETSTATE_WAITING)
        GFrozen = 0;
    gNetGame.enabled = false;
    gNetGame.hosting = false;
    gNetGame.inSession = false;
    // Cleared only after the test above, which needs the old state to know whether the game was
    // frozen for the peer.
    gNetGame.ownState = gNetGame.peerState = NETSTATE_NONE;
    gNetGame.localId = gNetGame.remoteId = gNetGame.pinnedPeer = 0;
    NetLocalPlayer = 0;
    gNetGame.viewIndex = 0;
    gNetGame.tcpipPrepared = false;
}

// Asks the connection, whose flag also changes when the host role passes to this machine during a
// session.
bool NETGAME_IsHost() { return gNetGame.inSession && conn()->host != 0; }

// The joiner gets the host's level once options have arrived; in every other case the argument
// comes back unchanged.
int NETGAME_GetSharedLevel(int level)
{
    return gNetGame.inSession && conn()->host == 0 && gNetGame.peerOptionsArrived ? gNetGame.peerOptions.level : level;
}

// Blocks until both sides know each other's options. Own options and a request go out, then each
// pass takes messages, and the peer's first options move this side to NETSTATE_SYNCED. The joiner
// is done when options have arrived, the host when it is synced. Afterwards the joiner adopts the
// host's level and game type. A quit, a lost session or a time-out leaves with network play shut
// down.
void NETGAME_SyncOptions()
{
    if (!gNetGame.inSession)
        return;
    DEBUG_printf("NETGAME_SyncOptions()\n");
    gNetGame.ownState = NETSTATE_SYNC;
    // The peer's old answers are forgotten before asking, so options left from an earlier level
    // cannot end the wait.
    gNetGame.peerState = NETSTATE_NONE;
    gNetGame.peerOptionsArrived = false;
    NETGAME_SendOptions();
    NETGAME_SendControl(2, 6);
    gNetGame.receivedTriggerCount = 0;
    // Already due, so the first waiting pass repeats the request at once.
    unsigned resend = Vblanks.load();
    // Neither side waits for a silent peer for ever: a joining machine gives
    // the host the time-out from the start, a hosting machine gives the joiner
    // the same from when it is in the session. A host alone waits until
    // someone joins or the player quits.
    const uint64_t timeout = uint64_t(plat::NetSettingsFromEnvironment().timeoutMs) * 1000;
    // A deadline of 0 means that no time limit runs yet.
    uint64_t deadline = gNetGame.host ? 0 : plat::SteadyMicros() + timeout;
    for (;;) {
        // Options are sent again in the synced state, so the peer learns that its own have
        // arrived.
        if (gNetGame.peerState != NETSTATE_NONE) {
            gNetGame.ownState = NETSTATE_SYNCED;
            NETGAME_SendOptions();
        }
        const bool done = gNetGame.host ? gNetGame.ownState >= NETSTATE_SYNCED
                                        : gNetGame.ownState >= NETSTATE_SYNC && gNetGame.peerOptionsArrived;
        if (done)
            break;
        if (!handshakePass()) {
            DEBUG_printf("NETGAME_SyncOptions: quit while waiting for the peer\n");
            NETGAME_Shutdown();
            return;
        }
        // A message taken during the pass has ended the session and done the cleanup.
        if (!gNetGame.inSession)
            return;
        // For the host, the clock starts when a peer is fixed.
        if (deadline == 0 && gNetGame.pinnedPeer != 0)
            deadline = plat::SteadyMicros() + timeout;
        if (deadline != 0 && plat::SteadyMicros() > deadline) {
            DEBUG_printf(gNetGame.host ? "NETGAME_SyncOptions: no options from the joiner in time\n"
                                       : "NETGAME_SyncOptions: no options from the host in time\n");
            NETGAME_Shutdown();
            return;
        }
        // The signed difference keeps the test right when the counter wraps. With the next request
        // due at 160, a count of 159 gives -1 and 160 gives 0, which sends.
        if (int(Vblanks.load() - resend) >= 0) {
            NETGAME_SendControl(2, 6);
            DEBUG_printf(".");
            resend = Vblanks.load() + kControlResend;
        }
    }
    const bool host = conn()->host != 0;
    PcServices().applyOptions(gNetGame.peerOptions, host);
    // The host's choice counts on both machines, so only the joiner changes its own.
    if (!host) {
        GLevel = gNetGame.peerOptions.level;
        GAutoLevel = gNetGame.peerOptions.level;
        GGame = gNetGame.peerOptions.game;
    }
    NetOptions now;
    PcServices().readOptions(&now);
    DEBUG_printf("Options set: %d %d L%d G%d id:%d,%d\n", now.skater1, now.skater2, int(GLevel), now.game,
                 int(gNetGame.localId), int(gNetGame.remoteId));
    // Sent once more with the choices as they stand after applying.
    NETGAME_SendOptions();
}

// Returns 1 when a search was started, whether or not it found anything, and 0 when no connection
// is prepared.
int NETGAME_EnumSessions()
{
    if (!gNetGame.tcpipPrepared)
        return 0;
    DPLAY_EnumSessions(conn(), kNetGameApplication);
    return 1;
}

// Null when no connection is prepared or the index has no session. The pointer leads into the
// session entry, so it must not be freed here.
const char* NETGAME_GetSessionName(int index)
{
    if (!gNetGame.tcpipPrepared)
        return nullptr;
    const DPlaySessionEntry* e = DPLAY_GetSession(index);
    return e != nullptr ? e->desc.lpszSessionNameA : nullptr;
}

bool NETGAME_JoinSession(int index, const char* playerName)
{
    if (!gNetGame.tcpipPrepared)
        return false;
    // A starting value for the time left, in place until the host's first state replaces it.
    gNetGame.hostTimeLeft = 216030;
    if (DPLAY_JoinSessionByIndex(conn(), index, playerName) != DP_OK)
        return false;
    gNetGame.inSession = true;
    gNetGame.localId = conn()->player;
    return true;
}

bool NETGAME_HostSession(const char* sessionName, const char* playerName)
{
    DPLAY_HostSession(conn(), sessionName, playerName, kNetGameApplication);
    return true;
}

// Opens the second handshake: from NETSTATE_WAITING, NETGAME_Update freezes the game until the
// peer has reached its level start too. EndLevel restores the escape mode changed here.
void NETGAME_StartLevel()
{
    gNetGame.ownState = NETSTATE_WAITING;
    // The level's start sets the vertical-blank count back to 0: the first
    // state goes at once, not when the count is back where the handshake left it.
    gNetGame.nextStateTime = Vblanks.load();
    NETGAME_SendOptions();
    PCINPUT_SetEscapeMode(0);
}

// One frame's exchange: score and pause when they changed, the start handshake, a state if due,
// then the received messages. The handshakes and the end of a level call it as well, so it must
// work in each session state.
void NETGAME_Update()
{
    gNetGame.passCounter++;
    gNetGame.stateReceived = false;

    if (gNetGame.inSession) {
        // The score is looked at every 32nd pass. It goes out when it differs from the last one
        // sent, or regardless of that when the level time is 0.
        if (gNetGame.passCounter % 32 == 0 && gNetGame.ownState >= NETSTATE_PLAYING) {
            int32_t score = 0, tags = 0;
            if (PcServices().localScore(&score, &tags) &&
                (score != gNetGame.lastScoreSent || PcServices().levelTime() == 0))
                NETGAME_SendScore();
        }
        // Sent on a change only, so the guaranteed message does not repeat every frame.
        if (GPaused.load() != gNetGame.lastPauseSent) {
            gNetGame.lastPauseSent = GPaused.load();
            NETGAME_SendPause(gNetGame.lastPauseSent);
        }
        if (gNetGame.ownState > NETSTATE_SYNC) {
            if (gNetGame.ownState == NETSTATE_WAITING) {
                // "At least waiting" also covers a peer that saw us first and is already playing.
                if (gNetGame.peerState >= NETSTATE_WAITING) {
                    GFrozen = 0;
                    // This still reports NETSTATE_WAITING, as the own state changes on the next
                    // line; that is enough to release the peer by the same test.
                    NETGAME_SendOptions();
                    gNetGame.ownState = NETSTATE_PLAYING;
                } else {
                    GFrozen = 1;
                    // Repeated every fourth pass, so a peer that reaches its level later still
                    // hears of us.
                    if (gNetGame.passCounter % 4 == 0)
                        NETGAME_SendOptions();
                }
            }
            // States flow from NETSTATE_SYNCED up to NETSTATE_PLAYING and stop at NETSTATE_ENDING.
            // The signed difference survives a wrap of the counter.
            if (int(Vblanks.load() - gNetGame.nextStateTime) >= 0 && gNetGame.ownState <= NETSTATE_PLAYING &&
                DPLAY_GetSendQueueBytes(conn()) < kSendQueueLimit) {
                NETGAME_SendState();
                gNetGame.nextStateTime = Vblanks.load() + gNetGame.stateInterval;
            }
        }
        // inSession is tested before each message because the previous one may have shut the
        // session down.
        for (int n = 0; n < kMaxMessagesPerPass && gNetGame.inSession && DPLAY_GetReceiveCount(conn()) > 0; ++n) {
            if (const DPlayMessage* m = DPLAY_Receive(conn()))
                NETGAME_Dispatch(m->sender, m->data, m->size);
            gNetGame.lastReceiveTime = Vblanks.load();
        }
    }
    // Tells readers of the flags that this pass brought no state. The bit stays until the next
    // applied state replaces the flags.
    if (!gNetGame.stateReceived)
        gNetGame.receivedEventFlags |= NETEVENT_NOSTATE;
}

// Keeps the session alive for a short while so that both final scores can cross, then closes it.
// Each round waits 6 vertical blanks, still exchanging messages, before sending the score. If the
// peer leaves early, both loops stop.
void NETGAME_EndLevel()
{
    DEBUG_printf("NETGAME_EndLevel()\n");
    gNetGame.ownState = NETSTATE_ENDING;
    for (int round = 0; round < kFinalScoreRounds && gNetGame.inSession; ++round) {
        const unsigned start = Vblanks.load();
        while (gNetGame.inSession && Vblanks.load() - start < kFinalScoreSpacing) {
            WinYield();
            NETGAME_Update();
            SimVblank();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        NETGAME_SendScore();
    }
    NETGAME_Shutdown();
    PCINPUT_SetEscapeMode(1);
}

void NETGAME_EndOfRun() {}

void NETGAME_SetLocalTrigger(int id)
{
    // While the remote skater's step runs, a touched trigger is the peer's own and must not be
    // sent back to it.
    if (!gNetGame.inSession || gNetGame.remoteAIRunning)
        return;
    DEBUG_printf("NETGAME_SetLocalTrigger %X\n", uint32_t(id));
    NETGAME_AddTrigger(uint32_t(id), &gNetGame.localTriggers);
}

void NETGAME_SetRemoteAIRunning(bool running) { gNetGame.remoteAIRunning = running; }

void NETGAME_SendOptions()
{
    if (!gNetGame.inSession)
        return;
    NetOptions o;
    // The game chosen for the launch (the game's options entry), which both
    // machines then launch.
    PcServices().readOptions(&o);
    uint8_t msg[kNetOptionsSize];
    NetMsg_WriteOptions(Vblanks.load(), gNetGame.ownState, o, msg);
    send(msg, sizeof msg, true);
}

void NETGAME_SendScore()
{
    if (!gNetGame.inSession)
        return;
    int32_t score = 0, tags = 0;
    PcServices().localScore(&score, &tags);
    uint8_t msg[kNetScoreSize];
    put32(msg, NETMSG_SCORE);
    put32(msg + 4, Vblanks.load());
    put32(msg + 8, uint32_t(score));
    put32(msg + 12, uint32_t(tags));
    put32(msg + 16, uint32_t(EndCode));
    DEBUG_printf("Send Score %d   %d\n", score, int(EndCode));
    send(msg, sizeof msg, false);
    // Remembered so that NETGAME_Update sends the next score only after a change.
    gNetGame.lastScoreSent = score;
}

void NETGAME_SendPause(int paused)
{
    uint8_t msg[kNetPauseSize];
    put32(msg, NETMSG_PAUSE);
    put32(msg + 4, Vblanks.load());
    put32(msg + 8, uint32_t(paused));
    send(msg, sizeof msg, true);
}

// Only the low 16 bits of each argument travel. Bytes 4 to 7 stay zero.
void NETGAME_SendControl(int command, int value)
{
    uint8_t msg[kNetControlSize] = {};
    put32(msg, NETMSG_CONTROL);
    put16(msg + 8, uint32_t(command));
    put16(msg + 10, uint32_t(value));
    send(msg, sizeof msg, true);
}

// Sends the skater's state along with at most one trigger and one acknowledgement. If there is no
// state to fill, it returns before the lists are touched, so nothing queued is lost.
void NETGAME_SendState()
{
    NetStateMsg m;
    if (!PcServices().fillState(&m))
        return;
    // The trigger stays in its list until the peer acknowledges it, while an acknowledgement is
    // taken out at once. If that one is lost, the peer repeats its trigger and a new
    // acknowledgement is queued.
    m.trigger = NETGAME_NextTrigger(&gNetGame.localTriggers, false);
    m.ack = NETGAME_NextTrigger(&gNetGame.acknowledgements, true);
    if (m.trigger != 0 || m.ack != 0)
        DEBUG_printf("Send Trigger %X  Ack %X\n", m.trigger, m.ack);
    m.events = gNetGame.eventFlags;
    // Cars are sent by the host alone.
    if (conn()->host == 0)
        m.carCount = 0;
    // Room for the largest state, 88 + 4 * 28 = 200 bytes, so the writer cannot run short.
    uint8_t msg[kNetStateSize + kNetCarSize * kNetMaxCars];
    const size_t size = NetMsg_WriteState(m, msg, sizeof msg);
    send(msg, size, false);
    // Events go out in one state only, then collecting starts afresh.
    gNetGame.eventFlags = 0;
}

void NETGAME_SendChat(const char* text)
{
    const size_t n = std::strlen(text);
    // Four bytes of type, the text, and four zeros that end it: "hi" makes 10 bytes.
    std::vector<uint8_t> msg(n + kNetChatOverhead, 0);
    put32(msg.data(), NETMSG_CHAT);
    std::memcpy(msg.data() + 4, text, n);
    send(msg.data(), msg.size(), true);
}

// Sorts a message by its sender. The length test lets the handlers read the type word and subtract
// 4 from the size without wrapping below zero.
void NETGAME_Dispatch(DPID sender, const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size < 4) {
        refuse("a", sender, "shorter than its type");
        return;
    }
    if (sender == 0)
        receiveSystem(data, size);
    else
        receiveGame(sender, data, size);
}

// 0 marks a free slot, so an id must not be 0. The scan stops at the id itself or at the first
// free slot, whichever comes first: with {5, 7, 0, ...}, adding 7 changes nothing and adding 9
// fills the third slot. When all six slots hold other ids, the new one is dropped with a log line.
void NETGAME_AddTrigger(uint32_t id, NetTriggerList* list)
{
    for (uint32_t& slot : list->ids) {
        if (slot == id)
            return;
        if (slot == 0) {
            slot = id;
            return;
        }
    }
    DEBUG_printf("ERROR: %s at %s line %d\n", "Trigger list full!", kSource, __LINE__);
}

// Goes round the slots from where the last call stopped, so each queued id gets its turn. With {5,
// 0, 7, 0, 0, 0} and the cursor at 0, the calls return 5, then 7, then 5 again unless `take`
// removed it. An empty list returns 0.
uint32_t NETGAME_NextTrigger(NetTriggerList* list, bool take)
{
    uint32_t cursor = list->cursor % kNetTriggerSlots;
    uint32_t id = 0;
    for (int i = 0; i < kNetTriggerSlots && id == 0; ++i) {
        uint32_t& slot = list->ids[cursor];
        cursor = (cursor + 1) % kNetTriggerSlots;
        if (slot != 0) {
            id = slot;
            if (take)
                slot = 0;
        }
    }
    list->cursor = cursor;
    return id;
}

// Frees the first slot holding the id and leaves the others in place, so gaps are normal. An id
// that is not in the list is ignored.
void NETGAME_RemoveTrigger(NetTriggerList* list, uint32_t id)
{
    for (uint32_t& slot : list->ids)
        if (slot == id) {
            slot = 0;
            return;
        }
}

void NETGAME_ResetForTest() { gNetGame = {}; }
CORVEL_RESET("netgame", 110, NETGAME_ResetForTest)
