// Command lists: the small programs of 16-bit words that trigger nodes carry.
// A list runs from start to end in one call; pulses it sends may run other
// lists before it goes on.
//
// Every read stays inside the node the list lies in: a list that runs past
// its node's end stops there with a log line, as does a list reached through
// more nested pulses than kMaxListDepth.
#include <cstdint>
#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/backgrnd.h"
#include "world/objects/beam.h"
#include "world/objects/camera.h"
#include "world/objects/exp.h"
#include "world/objects/ob.h"
#include "world/objects/platform.h"
#include "world/objects/powerup.h"
#include "world/objects/trig.h"
#include "render/db.h"
#include "render/message.h"
#include "world/skater/pelko.h"
#include "world/skater/rail.h"
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"
#include "world/m3d.h"
#include "world/spool.h"
#include "world/services.h"
#include "world/events.h"

namespace {

// Counts the lists running at once: a call made while 16 are running is refused, so two nodes that
// pulse each other end in a dropped pulse instead of using up the stack.
constexpr int kMaxListDepth = 16;
// Reader also hands this value out when it has no bytes left, so code that must tell a real end
// word from a truncated list tests Reader::ok as well.
constexpr uint16_t kEnd = 0xFFFF;
// Compared with the word where the next box would start, before the padding to 4 that a box takes.
constexpr uint16_t kBoxListEnd = 255;

struct State {
    // Command lists running inside one another.
    int depth = 0;
    // While set, Trig_ExecuteCommandList passes it the arguments as given and runs nothing itself,
    // not even the null test or the depth count.
    TrigListRunner runner = nullptr;
};
State gState;

// `line` comes from the caller so that the report names the failed check and not this function.
// Callers still handle the failed case themselves after the call.
void report(int line, bool ok, const char* message)
{
    DEBUG_SetAssertSite(__FILE__, line);
    ASSERTER(ok, "%s", message);
}
// A macro because __LINE__ has to expand where the check stands; in a function it would name the
// same line for every check.
#define CMD_ASSERT(cond, msg) report(__LINE__, (cond), (msg))

// memcpy makes the read valid at an odd address. The bytes keep the machine's own order, so a
// little-endian field comes out right on a little-endian machine.
uint16_t read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Steps through a list, never past `end`. Padding counts from the start of
// the file (from address 0 for the program's own list).
struct Reader {
    // pad measures offsets from here, because alignment in the file is relative to the file's
    // first byte and not to where its block lies in memory.
    const uint8_t* base = nullptr; // the file (alignment), or null
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    // Goes false at the first read that does not fit and is never set again by the reader. A
    // caller can therefore read several operands in a row and test it once: after a failure word
    // gives kEnd, dword 0 and str null.
    bool ok = true;

    // Compares n with the bytes left rather than p + n with end, so a huge count cannot run the
    // pointer past the address range. p > end is tested first because the negative difference
    // would turn into a huge size_t.
    bool have(size_t n)
    {
        if (!ok)
            return false;
        if (p > end || size_t(end - p) < n)
            ok = false;
        return ok;
    }
    uint16_t word()
    {
        if (!have(2))
            return kEnd;
        const uint16_t v = read16(p);
        p += 2;
        return v;
    }
    // Leaves p where it is, but a peek with fewer than two bytes left still clears ok: a list
    // without its end word counts as truncated even if nobody consumes the word.
    uint16_t peek()
    {
        if (!have(2))
            return kEnd;
        return read16(p);
    }
    // With to = 4, offset 6 gives (4 - 2) % 4 = 2 bytes to skip, and offset 8 gives (4 - 0) % 4 =
    // 0. Without the outer remainder an aligned position would lose four bytes.
    void pad(size_t to)
    {
        const size_t at = base ? size_t(p - base) : size_t(reinterpret_cast<uintptr_t>(p));
        const size_t n = (to - at % to) % to;
        if (have(n))
            p += n;
    }
    // The padding belongs to the operand: after a command word that ends at offset 10, the value
    // is read from offset 12.
    uint32_t dword()
    {
        pad(4);
        if (!have(4))
            return 0;
        const uint32_t v = read32(p);
        p += 4;
        return v;
    }
    // A NUL-terminated string, then pad to 2; null when it does not end inside the list.
    const char* str()
    {
        if (!ok)
            return nullptr;
        // The result points into the loaded file and is not a copy, so it lasts no longer than the
        // file does.
        const uint8_t* s = p;
        // The search covers only the bytes left in the node, so a string without its NUL fails
        // here rather than reading on into the next node.
        const void* nul = std::memchr(p, 0, size_t(end - p));
        if (!nul) {
            ok = false;
            return nullptr;
        }
        p = static_cast<const uint8_t*>(nul) + 1;
        // From an even offset "AB" and its NUL take three bytes and one of padding, while "ABC"
        // takes four and none. If the padding byte lies past the end, the string is refused too.
        pad(2);
        return ok ? reinterpret_cast<const char*>(s) : nullptr;
    }
    // The empty string that ends the list is consumed together with its padding, so the reader
    // stands on the next command afterwards.
    void skipStringList()
    {
        for (;;) {
            const char* s = str();
            if (!s || !s[0])
                return;
        }
    }
    // Six whole-unit integers: the box's minimum then maximum.
    bool box(CVector* min, CVector* max)
    {
        pad(4);
        // Tests all 24 bytes at once, so min and max are either both written or both left alone.
        if (!have(24))
            return false;
        int32_t v[6];
        // The shift is done on the unsigned value, which keeps negative coordinates well defined:
        // 5 becomes 20480, and -1 (0xFFFFFFFF) becomes 0xFFFFF000, which is -4096.
        for (int i = 0; i < 6; i++)
            v[i] = int32_t(read32(p + 4 * i) << 12);
        p += 24;
        *min = CVector(v[0], v[1], v[2]);
        *max = CVector(v[3], v[4], v[5]);
        return true;
    }
    // Calls `each` as soon as a box is read. In a list that runs out halfway, the boxes before
    // that point have already been acted on.
    template <class F>
    void boxList(F each)
    {
        while (ok) {
            if (peek() == kBoxListEnd) {
                // Moves p directly because the peek has just shown that these two bytes are there.
                p += 2;
                return;
            }
            CVector min, max;
            if (!box(&min, &max))
                return;
            each(min, max);
        }
    }
};

// Where a list lies: inside the node it belongs to, or else inside whichever
// node holds it; the crates' shared list is the program's own. A list in no
// node is not read at all.
Reader readerFor(const uint16_t* commands, uint16_t node)
{
    Reader r;
    r.p = reinterpret_cast<const uint8_t*>(commands);
    // Recognised by address. It lies in no node, so its own size is the bound and base stays null.
    if (commands == Trig_CrateCommands) {
        r.end = r.p + sizeof Trig_CrateCommands;
        return r;
    }
    STrigNodeSpan span;
    // The given node is accepted only when the list really starts inside it; a caller may pass a
    // list that another node holds, and that node's end is then the right bound.
    if (node != NO_NODE && Trig_GetNodeSpan(node, &span) && r.p >= span.start && r.p < span.end) {
        r.base = span.data;
        r.end = span.end;
        return r;
    }
    // Tries the nodes one by one, so this costs a pass over the table. SkipCommand takes this way
    // on each call because it has no node to offer.
    const int n = Trig_NodeCount();
    for (int i = 0; i < n; i++)
        if (Trig_GetNodeSpan(i, &span) && r.p >= span.start && r.p < span.end) {
            r.base = span.data;
            r.end = span.end;
            return r;
        }
    // An empty range makes the first read fail, so the list is treated as truncated: SkipCommand
    // gives null and the runner reports it.
    r.end = r.p;
    return r;
}

// Steps over one item; false at the end word or when the list runs out.
bool skipItem(Reader& r)
{
    // The operands stepped over here have to match those Trig_ExecuteCommandList reads for the
    // same code. If they differ, a skipped if block or SkipCommand lands inside an operand and
    // takes it for a command.
    const uint16_t code = r.word();
    if (!r.ok || code == kEnd)
        return false;
    switch (code) {
    case 2: r.skipStringList(); break;
    case 104: r.word(), r.word(), r.word(); break;
    case 105:
    case 106:
    case 131:
    case 132:
    case 134:
    case 138:
    case 147:
    case 148:
    case 150:
    case 151:
    case 153:
    case 154:
    case 155:
    case 156:
    case 157:
    case 160:
    case 161:
    case 163:
    case 164:
    case 165:
    case 166:
    case 168:
    case 169:
    case 170:
    case 172:
    case 177:
    case 203:
    case 204:
    case 205:
    case 13: r.word(); break;
    case 115:
    case 119:
    case 126:
    case 127:
    case 128:
    case 140:
    case 142:
    case 159:
    case 162:
    case 176:
    case 178: r.str(); break;
    case 130:
    case 135:
    case 139:
    case 143:
    case 144:
    case 145:
    case 146:
    case 167:
    case 174:
    case 200:
    case 202: r.word(), r.word(); break;
    case 133: r.boxList([](const CVector&, const CVector&) {}); break;
    case 141:
        r.word(), r.word();
        r.boxList([](const CVector&, const CVector&) {});
        break;
    case 171:
        r.dword();
        r.word(), r.word(), r.word();
        break;
    case 201:
        r.dword();
        r.word();
        break;
    case 3:
    case 4:
    case 5:
    case 10:
    case 11:
    case 12:
    case 102:
    case 103:
    case 121:
    case 122:
    case 129:
    case 136:
    case 137:
    case 149:
    case 152:
    case 158:
    case 173:
    case 175: break;
    // An unknown code counts as having no operands, and skipping goes on at the very next word.
    default: CMD_ASSERT(false, "Unknown command, need to update SkipCommand"); break;
    }
    return r.ok;
}

// File names from the trigger file are region names: plain and short, never
// a path.
bool plainName(const char* name)
{
    if (!name || !name[0])
        return false;
    const size_t n = std::strlen(name);
    // The array holds 13 bytes, so a name may have at most 12 characters and its NUL. Command 142
    // copies the name into that array and relies on this limit.
    if (n >= sizeof Trig_ObjectPSXName)
        return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':') || std::strstr(name, ".."))
        return false;
    return true;
}

// Null for a name refused, or for one the list ran out in (already reported).
const char* checkedName(const char* name)
{
    // Not reported here, since the runner reports a truncated list once after its loop.
    if (!name)
        return nullptr;
    const bool ok = plainName(name);
    CMD_ASSERT(ok, "Bad file name in command list");
    return ok ? name : nullptr;
}

// Links of a node, read through the node's own bounds.
struct Links {
    const uint8_t* p = nullptr;
    int count = 0;
    // The count takes the first two bytes, so link 3 is read from byte 8. The index is not tested:
    // i has to stay below count.
    uint16_t at(int i) const { return read16(p + 2 + 2 * i); }
};

// Without a link list the count stays 0, so callers can loop over the result without testing p.
Links linksOf(uint16_t node)
{
    Links l;
    const uint16_t* links = Trig_GetLinksPointer(node);
    if (!links)
        return l;
    l.p = reinterpret_cast<const uint8_t*>(links);
    l.count = read16(l.p);
    return l;
}

// The model checksum of a CRATE, CRATE2, TRICKOB or GOALOB node (links, pad
// to 4, the checksum); false when it lies beyond the node.
bool nodeChecksum(uint16_t node, uint32_t* out)
{
    STrigNodeSpan span;
    if (!Trig_GetNodeSpan(node, &span))
        return false;
    // Starts 2 bytes in, past the type word. In a node at an offset divisible by 4, one link ends
    // at byte 6 and the checksum is read from byte 8; two links end at byte 8 and no padding
    // follows.
    Reader r{span.data, span.start + 2, span.end};
    const uint16_t count = r.word();
    // The links are jumped over by moving p directly, so the whole run has to be tested first.
    if (!r.have(2 * size_t(count)))
        return false;
    r.p += 2 * size_t(count);
    *out = r.dword();
    return r.ok;
}

// Hide and show bits of SendVisible: both views, except in a two-player game
// where only the firing skater's own view changes.
uint16_t visibleBits()
{
    if (GNumberOfPlayers != 2 || !TriggerSkater)
        return ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2;
    // The skater at the head of MechList goes with ITEMFLAGS_INACTIVE2 and the other one with
    // ITEMFLAGS_INACTIVE.
    return TriggerSkater == static_cast<CBody*>(MechList) ? ITEMFLAGS_INACTIVE2 : ITEMFLAGS_INACTIVE;
}

CCamera* firstCamera() { return static_cast<CCamera*>(CameraList); }

void forBodiesOfNode(uint16_t node, void (*f)(CBody*))
{
    for (CBody* list : {BaddyList, EnvironmentalObjectList})
        for (CBody* b = list; b;) {
            // Taken before f runs, since f may kill the body and the walk must not depend on its
            // link afterwards.
            CBody* next = static_cast<CBody*>(b->mNextItem);
            if (b->mNode == node)
                f(b);
            b = next;
        }
}

// SendActivate and SendSuspend.
void activateLinks(uint16_t node, bool activate)
{
    const Links links = linksOf(node);
    // An empty link list is only reported; the loop below then has nothing to do.
    CMD_ASSERT(links.count != 0, "Node sending an activate or\n suspen is not linked\n to anything");
    for (int i = 0; i < links.count; i++) {
        const uint16_t target = links.at(i);
        const int type = Trig_NodeType(target);
        if (type != NODE_OBJECTPOINT && type != NODE_SEEDPOINT)
            continue;
        if (activate) {
            // Activating looks only through the suspended bodies and suspending only through the
            // two live lists. A body not on the searched side is left alone, so repeating a
            // command does no harm to it.
            for (CBody* b = SuspendedList; b;) {
                CBody* next = static_cast<CBody*>(b->mNextItem);
                if (b->mNode == target)
                    b->UnSuspend();
                b = next;
            }
        } else {
            // Goes by the address of each list head because Suspend is told which list the body is
            // on.
            for (CBody** list : {&BaddyList, &EnvironmentalObjectList})
                for (CBody* b = *list; b;) {
                    CBody* next = static_cast<CBody*>(b->mNextItem);
                    if (b->mNode == target)
                        b->Suspend(list);
                    b = next;
                }
        }
    }
}

// Hides or shows what the node links to. Crates, trick and goal objects are found through their
// model checksum, power-ups through mNode, and both end in the shared flag change at the bottom;
// proximity pulse points are switched directly and skip it.
void sendVisible(uint16_t node, bool show)
{
    const uint16_t bits = visibleBits();
    const Links links = linksOf(node);
    for (int i = 0; i < links.count; i++) {
        const uint16_t target = links.at(i);
        const int type = Trig_NodeType(target);
        CMD_ASSERT(type >= 0, "Bad node sent to SendVisible");
        if (type < 0)
            continue;
        CItem* item = nullptr;
        switch (type) {
        case NODE_CRATE:
        case NODE_CRATE2:
        case NODE_TRICKOB:
        case NODE_GOALOB: {
            uint32_t checksum;
            if (nodeChecksum(target, &checksum))
                item = Spool_FindEnvItemByModel(checksum);
            break;
        }
        case NODE_POWERUPPOINT:
            for (CBody* b = PowerUpList; b && !item; b = static_cast<CBody*>(b->mNextItem))
                if (b->mNode == target)
                    item = b;
            break;
        case NODE_PROXIMITYPULSEPOINT:
            // This switch has no separate state per view, so in a two-player game a hide is
            // ignored while a show still works.
            if (CProximityBit* bit = Proximity_FindForNode(target)) {
                if (show)
                    bit->SwitchOn();
                else if (GNumberOfPlayers != 2)
                    bit->SwitchOff();
            }
            continue;
        default: CMD_ASSERT(false, "SendVisible to non-crate"); continue;
        }
        if (!item)
            continue;
        // Only the bits chosen by visibleBits change. In a two-player game with a firing skater
        // the other view's bit keeps its value.
        if (show)
            item->mFlags &= uint16_t(~bits);
        else
            item->mFlags |= bits;
    }
}

// Applies a kill to each linked node according to its type. `explode` picks the violent form for
// objects and crates; rails and proximity points are treated alike either way, and other types are
// passed over without a report.
void sendKillFromNode(uint16_t node, int explode)
{
    const Links links = linksOf(node);
    CMD_ASSERT(Trig_NodeType(node) >= 0, "Bad node sent to SendKillFromNode");
    for (int i = 0; i < links.count; i++) {
        const uint16_t target = links.at(i);
        switch (Trig_NodeType(target)) {
        case NODE_OBJECTPOINT: {
            // Set once a platform has been bounced, which spares the node's bodies the Hit or Die
            // below. A platform that already carries PLATFORM_KICKED does not set it, so a later
            // kill does reach it.
            bool kicked = false;
            for (CBody* b = EnvironmentalObjectList; b;) {
                CBody* next = static_cast<CBody*>(b->mNextItem);
                if (b->mNode == target && (b->mFlags & ITEMFLAGS_ISPLATFORM)) {
                    CPlatform* platform = static_cast<CPlatform*>(b);
                    if (platform->mScriptFlags & PLATFORM_KICKABLE) {
                        b->mFlags |= ITEMFLAGS_NONCOLLIDABLE;
                        if (!(platform->mScriptFlags & PLATFORM_KICKED)) {
                            if (!TriggerSkater) {
                                CMD_ASSERT(false, "No skater to kick the platform: it stays");
                            } else {
                                // Pulses the platform's own links, which can run further command
                                // lists before the platform is bounced.
                                Trig_PulseLinks(Trig_GetLinksPointer(b->mNode));
                                platform->mBroken = 1;
                                Platform_Bounce(platform, TriggerSkater, TriggerSkater->mVel);
                                kicked = true;
                            }
                        }
                    }
                }
                b = next;
            }
            if (!kicked) {
                // The exploding form passes each body its own mHealth, so the amount fits whatever
                // health it has left.
                if (explode)
                    forBodiesOfNode(target, [](CBody* b) { b->Hit(0, ZeroVector, b->mHealth); });
                else
                    forBodiesOfNode(target, [](CBody* b) { b->Die(); });
            }
            break;
        }
        case NODE_CRATE:
        case NODE_CRATE2: {
            uint32_t checksum;
            CItem* item = nodeChecksum(target, &checksum) ? Spool_FindEnvItemByModel(checksum) : nullptr;
            if (!item)
                break;
            // The quiet form hides the crate in both views whatever the number of players, unlike
            // sendVisible.
            if (explode)
                Exp_ExplodeEnvItem(item, nullptr, 0xFFFF);
            else
                item->mFlags |= ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2;
            break;
        }
        case NODE_RAIL:
        case NODE_RAIL2: Rail_Deactivate(target); break;
        case NODE_PROXIMITYPOINT:
        case NODE_PROXIMITYPULSEPOINT:
            if (CProximityBit* bit = Proximity_FindForNode(target))
                bit->Die();
            break;
        default: break;
        }
    }
}

// SetRestart, SetRestartQuiet and SetRestart2.
void setRestart(const char* name, bool quiet, bool second)
{
    // Kept so that the end of the function can tell whether the restart really changed.
    const uint16_t before = CurrentRestart;
    // In this mode the name in the list is ignored and the restart comes from HorsePoints.
    if (GGame == GAME_HORSE) {
        if (NumHorsePoints == 0) {
            CMD_ASSERT(false,
                       second ? "NO Horse restart points found in SetRestart2" : "NO Horse restart points found");
            return;
        }
        CMD_ASSERT(GHorseRestart == 0, "GHorseRestart != 0");
        // An index outside the table falls back to the first point: with 3 points, a GHorseRestart
        // of 5 gives HorsePoints[0].
        const int index = GHorseRestart >= 0 && GHorseRestart < NumHorsePoints ? GHorseRestart : 0;
        Trig_FindRestart(HorsePoints[index]);
    } else if (name) {
        Trig_FindRestart(name);
    }
    // Messages go only when one restart replaces a different one. Setting the first restart, or
    // the same one again, keeps them.
    if (!quiet && before != NO_NODE && CurrentRestart != before)
        Mess_DeleteAll();
}

// Puts TriggerSkater back at the one restart node linked to this node. The checks come before the
// first change, so a bad link or a node that is too short leaves the skater as it was.
void killPelko(uint16_t node)
{
    CPelko* skater = TriggerSkater;
    if (!skater) {
        CMD_ASSERT(false, "KILLPELKO with no skater");
        return;
    }
    const Links links = linksOf(node);
    CMD_ASSERT(links.count != 0, "KILLPELKO not linked to anything");
    CMD_ASSERT(links.count <= 1, "KILLPELKO linked to more than one thing");
    if (links.count != 1)
        return;
    const uint16_t target = links.at(0);
    const bool restart = Trig_NodeType(target) == NODE_RESTARTPOINT;
    CMD_ASSERT(restart, "KillPelko liked to Non-restart node");
    if (!restart)
        return;
    CVector pos;
    const uint8_t* after = static_cast<const uint8_t*>(Trig_GetPosition(&pos, target));
    STrigNodeSpan span;
    // Six bytes are the three 16-bit angles that follow the position and are read further down.
    if (!after || !Trig_GetNodeSpan(target, &span) || span.end - after < 6)
        return;
    skater->mPos = pos;
    // Positions are whole units << 12, so this is 25 units (25 * 4096 = 102400) along negative y
    // from the node.
    skater->mPos.vy -= 102400;
    skater->mVel = CVector(0, -16384, 0);
    skater->mAcc = CVector();
    skater->DropCombo();
    // The trick, jump and grind words a bail clears: no trick waits to start
    // at the restart.
    skater->mGrindTrick = nullptr;
    skater->mQueuedManual = nullptr;
    skater->mTrickQueueCount = 0;
    skater->mLastRail = 0;
    skater->mGrinding = 0;
    skater->mQueuedJumpTrick = nullptr;
    skater->mQueuedLanding = nullptr;
    skater->mBailing = 0;
    skater->ClearSpins();
    skater->mAngles = CSVector(int16_t(read16(after)), int16_t(read16(after + 2)), int16_t(read16(after + 4)));
    Trig_OrientSkater(skater);
    // Has to follow the last change to mPos. Otherwise the jump to the restart would remain as a
    // step from the old place.
    skater->mOldPos = skater->mPos;
    // Only cameras attached to this skater snap, so the other player's view is undisturbed.
    for (CBody* c = CameraList; c; c = static_cast<CBody*>(c->mNextItem))
        if (static_cast<CCamera*>(c)->mpTripod == skater)
            static_cast<CCamera*>(c)->Snap();
    skater->RunAnim(kAnimRoll, 0, -1, -1);
    skater->mPanel.StartFallingText();
}

// Works in two halves: it closes the gaps that were waiting for this command point, then opens a
// new one that waits for endId. If a list on point 10 carries endId 20, a slot gets 20, and
// running a gap command on point 20 finds and closes it.
void gap(const CommandPoint* point, uint16_t node, uint32_t endId, int gapId)
{
    CPelko* skater = TriggerSkater;
    if (!skater) {
        CMD_ASSERT(false, "Gap with no skater");
        return;
    }
    // Returns before both halves, so gaps already open stay open.
    if (skater->mBailing || WorldServices().replayPlaying())
        return;
    if (!point) {
        CMD_ASSERT(false, "Gap command requires a command point");
        return;
    }
    CMD_ASSERT(endId != point->mId, "Gap command has own checksum");
    for (int i = 0; i < kMaxOpenGaps; i++) {
        // Zero marks a free slot. Testing it separately keeps a command point with id 0 from
        // matching the free slots.
        if (skater->mOpenGaps[i] == 0 || skater->mOpenGaps[i] != point->mId)
            continue;
        // Freed before anything is scored or pulsed, so the gap cannot count twice and the second
        // half can use the slot again.
        skater->mOpenGaps[i] = 0;
        // Slots hold the index of the gap's record in the table, not its id; the second half
        // translates the id.
        const int index = skater->mOpenGapTypes[i];
        STrigGap g;
        if (!WorldServices().gapRecord(index, &g) || g.id == -1)
            continue;
        // Rail and manual gaps are not scored here. Their index and node are left on the skater,
        // and the node's links are not pulsed from this function.
        if (g.flags & 8) {
            skater->mRailGap = int16_t(index);
            skater->mRailGapNode = node;
        } else if (g.flags & 0x40) {
            skater->mManualGap = int16_t(index);
            skater->mManualGapNode = node;
        } else {
            skater->ScoreTrick(g.name, -int(g.score), 0, index);
            skater->mComboHasTrick = 1;
            SWorldEvent e;
            e.type = EVENT_GAP_ACHIEVED;
            e.skater = skater;
            e.gap = index;
            Events_Post(e);
            SFX_PlayX(kSfxGap, 8192, 0);
            Trig_PulseLinks(Trig_GetLinksPointer(node));
        }
    }
    // An endId of 0 makes the command close gaps without opening one.
    if (endId == 0)
        return;
    // Turns the gap's id into its table index. The record with id -1 ends the search, and an id
    // not found opens nothing.
    int index = -1;
    STrigGap g;
    for (int i = 0; WorldServices().gapRecord(i, &g) && g.id != -1; i++)
        if (g.id == gapId) {
            index = i;
            break;
        }
    if (index < 0) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "gap type (%d) not found", gapId);
        return;
    }
    // Takes the first free slot without looking for an equal endId. The same gap can fill two
    // slots, and the loop above then closes both.
    for (int i = 0; i < kMaxOpenGaps; i++)
        if (skater->mOpenGaps[i] == 0) {
            skater->mOpenGaps[i] = endId;
            skater->mOpenGapTypes[i] = uint16_t(index);
            return;
        }
    CMD_ASSERT(false, "Too many gaps in list");
}

// A level without flags gives false. The caller keeps flag within 0 to 7; flag 3 tests bit value
// 8.
bool careerFlag(int flag)
{
    uint8_t* flags = WorldServices().levelFlags();
    return flags && (*flags & (1u << flag)) != 0;
}

// The same test on a 16-bit word, which the caller's range of 0 to 10 needs.
bool careerGoal(int goal)
{
    const uint16_t* goals = WorldServices().levelGoals();
    return goals && (*goals & (1u << goal)) != 0;
}

// Skips a failed if block up to its Endif.
void skipBlock(Reader& r)
{
    for (;;) {
        // Peeks so that an end word stays in place for the runner, which reads it next and leaves
        // its loop.
        const uint16_t code = r.peek();
        if (!r.ok || code == kEnd)
            return;
        // The Endif is consumed here, so the runner never sees it, and a failed if does not raise
        // ifDepth. The first Endif found ends the block, so an if inside a skipped block would be
        // cut short.
        if (code == 149) {
            r.word();
            return;
        }
        CMD_ASSERT(code != 148, "Cannot nest IfPulseCount");
        if (!skipItem(r))
            return;
    }
}

} // namespace

const uint16_t* SkipCommand(const uint16_t* pointer)
{
    // Without a node to go by, the bound is found by searching the nodes for this address.
    Reader r = readerFor(pointer, NO_NODE);
    // No next item when the list runs out at its node's end.
    if (!skipItem(r) || r.p >= r.end)
        return nullptr;
    return reinterpret_cast<const uint16_t*>(r.p);
}

// Reads one command at a time with its operands and acts on it at once, so whatever precedes a
// truncation has already happened. Operands are read before any test that may skip the action;
// otherwise the reader would take them for the next command.
void Trig_ExecuteCommandList(const uint16_t* commands, uint16_t node, int wait)
{
    if (gState.runner) {
        gState.runner(commands, node, wait);
        return;
    }
    if (!commands)
        return;
    if (gState.depth >= kMaxListDepth) {
        CMD_ASSERT(false, "Command lists pulse each other too deep: pulse dropped");
        return;
    }
    // Paired with the decrement at the bottom. The loop is left only by break; a return from
    // inside it would leave the depth raised and in time block all lists.
    gState.depth++;
    Reader r = readerFor(commands, node);
    const bool hasNode = node != NO_NODE && Trig_NodeType(node) >= 0;
    // Null for a node without a record of its own. Commands that count pulses or test conditions
    // need it, while SendPulse works without it.
    CommandPoint* point = Trig_FindCommandPoint(node);
    bool fogSet = false;
    // Held until the loop is over, so with several fog commands in a list only the last one takes
    // effect.
    uint16_t fog[3] = {};
    int ifDepth = 0;

    for (;;) {
        const uint16_t code = r.word();
        if (!r.ok || code == kEnd)
            break;
        switch (code) {
        case 2: r.skipStringList(); break;
        case 3:
            CMD_ASSERT(hasNode, "SendPulse command requires the command list to be associated with a node.");
            if (!hasNode)
                break;
            // With a command point the pulses are limited: a count of 2 goes to 1, then 0, and a
            // third SendPulse does nothing. 0xFFFF is never lowered, and a node without a point
            // has no limit.
            if (!point) {
                Trig_PulseLinks(Trig_GetLinksPointer(node));
            } else if (point->mPulsesLeft != 0) {
                // Lowered before the pulse goes out, so a nested list that comes back to this
                // point already sees the pulse as spent.
                if (point->mPulsesLeft != 0xFFFF)
                    point->mPulsesLeft--;
                Trig_PulseLinks(Trig_GetLinksPointer(node));
            }
            break;
        case 4:
        case 5:
            CMD_ASSERT(hasNode, "SendSuspend or SendActivate require the command list to be associated with a node.");
            if (hasNode)
                activateLinks(node, code == 4);
            break;
        case 10:
            CMD_ASSERT(hasNode, "SendSignal command requires the command list to be associated with a node.");
            if (hasNode)
                Trig_SignalLinks(Trig_GetLinksPointer(node));
            break;
        case 11:
        case 12:
            if (hasNode)
                sendKillFromNode(node, code == 12);
            else
                CMD_ASSERT(false, "Bad node sent to SendKillFromNode");
            break;
        case 13: {
            // Read even without a node, to keep the reader in step with the list.
            const uint16_t show = r.word();
            if (r.ok && hasNode)
                sendVisible(node, show != 0);
            break;
        }
        case 102:
        case 103: break;
        case 104:
            fog[0] = r.word();
            fog[1] = r.word();
            fog[2] = r.word();
            fogSet = r.ok;
            break;
        case 105: {
            const int16_t id = int16_t(r.word());
            if (r.ok)
                SFX_PlayX(id, 8192, 0);
            break;
        }
        case 106: {
            const int16_t handle = int16_t(r.word());
            if (r.ok)
                SFX_Stop(handle);
            break;
        }
        case 115:
            r.str();
            CMD_ASSERT(false, "Command no longer supported");
            break;
        case 119: r.str(); break;
        case 121: CMD_ASSERT(false, "CamFollowPath not currently supported"); break;
        case 122: CMD_ASSERT(false, "Clear other region not done yet"); break;
        case 126:
        case 128:
            if (const char* name = checkedName(r.str())) {
                // A refused name loads nothing, and the list goes on after it.
                Spool_PSX(name, code == 128 ? 1 : 0, 0, 1);
                if (wait)
                    SpoolSync();
            }
            break;
        case 127:
            if (const char* name = checkedName(r.str()))
                Spool_ClearRegionByName(name);
            break;
        case 129: SpoolSync(); break;
        case 130:
        case 135:
        case 143:
        case 144:
        case 145:
        case 146:
        case 174: r.word(), r.word(); break;
        case 131:
        case 132: {
            const uint16_t index = r.word();
            if (r.ok) {
                if (code == 131)
                    Background_ClearFlag(index);
                else
                    Background_SetFlag(index);
            }
            break;
        }
        case 133: r.boxList([](const CVector& min, const CVector& max) { Utils_KillObjectsInBox(&min, &max); }); break;
        case 134: {
            const uint16_t pulses = r.word();
            CMD_ASSERT(point != nullptr, "SetInitialPulses command requires a command point");
            // Only the first one counts. A list that runs again would otherwise refill its own
            // pulses each time.
            if (r.ok && point && !point->mInitialPulsesSet) {
                point->mPulsesLeft = pulses;
                point->mInitialPulsesSet = 1;
            }
            break;
        }
        case 136:
        case 137: Rail_SetSwitch(code == 136 ? 1 : 0); break;
        case 138:
            r.word();
            CMD_ASSERT(false, "SeekXA not supported");
            break;
        case 139:
            r.word(), r.word();
            CMD_ASSERT(false, "PlayXA not supported");
            break;
        case 140:
        case 176:
        case 178: {
            const char* name = r.str();
            if (!r.ok)
                break;
            // Tested after the name has been read, so in other games the string is still stepped
            // over.
            if (code == 178 && GNumberOfPlayers != 2)
                break;
            // Only code 140 clears messages; 176 and 178 are quiet.
            setRestart(name, code != 140, code == 178);
            break;
        }
        case 141: {
            const int show = r.word();
            const int inside = r.word();
            r.boxList([&](const CVector& min, const CVector& max) {
                Utils_SetBoxVisibility(&min, &max, show != 0, inside != 0);
            });
            break;
        }
        case 142:
            if (const char* name = checkedName(r.str())) {
                // Copies at most 12 characters, so the array's last byte keeps the zero it starts
                // with.
                std::strncpy(Trig_ObjectPSXName, name, sizeof Trig_ObjectPSXName - 1);
                const int region = Spool_FindRegion(name);
                // The index is stored in a byte, so a region that is not found becomes 255 instead
                // of a negative number.
                ExtraObjectRegion = uint8_t(region < 0 ? 255 : region);
                WorldServices().addTrack(name);
            }
            break;
        case 147:
        case 151:
        case 161: r.word(); break;
        case 148:
        case 204:
        case 205: {
            const int value = int16_t(r.word());
            if (!r.ok)
                break;
            bool holds = false;
            if (!point) {
                CMD_ASSERT(false, code == 148 ? "IfPulseCount command only valid for a command point"
                                              : "IfCareerFlag command only valid for a command point");
            } else if (code == 148) {
                holds = point->mPulseCount == value;
            } else if (code == 204) {
                DEBUG_SetAssertSite(__FILE__, __LINE__);
                ASSERTER(value >= 0 && value <= 7, "Illegal Flag (%d)", value);
                // The range is tested again after the report because the shift in careerFlag needs
                // it; a flag out of range makes the condition false.
                holds = value >= 0 && value <= 7 && careerFlag(value);
            } else {
                DEBUG_SetAssertSite(__FILE__, __LINE__);
                ASSERTER(value >= 0 && value <= 10, "Illegal Goal (%d)", value);
                holds = value >= 0 && value <= 10 && careerGoal(value);
            }
            // A condition that holds just lets the loop run on into the block, and ifDepth records
            // that an Endif is due. A failed one is jumped over here together with its Endif.
            if (holds)
                ifDepth++;
            else
                skipBlock(r);
            break;
        }
        case 149:
            CMD_ASSERT(ifDepth != 0, "Endif without if");
            if (ifDepth > 0)
                ifDepth--;
            break;
        case 150: {
            const uint16_t v = r.word();
            if (r.ok)
                SFX_TriggerSoundCmd(v);
            break;
        }
        case 152:
            if (hasNode)
                killPelko(node);
            else
                CMD_ASSERT(false, "KILLPELKO not linked to anything");
            break;
        case 153:
        case 154:
        case 164:
        case 165:
        case 168:
        case 172: {
            const int v = int16_t(r.word());
            CCamera* cam = firstCamera();
            // The operand is already consumed at this point, so a level without a camera only
            // loses the effect.
            if (!r.ok || !cam)
                break;
            switch (code) {
            case 153: cam->SetSideChecks(v); break;
            case 154: cam->SetColCheckAux(v); break;
            case 164: cam->SetSideAngle(v); break;
            case 165: cam->SetColAngleAux(v); break;
            case 168: cam->SetUnused6(v); break;
            default: cam->SetUnused5(v, 0); break;
            }
            break;
        }
        case 155:
        case 156: {
            const uint16_t v = r.word();
            if (r.ok)
                (code == 155 ? SFX_ScriptSoundCmd1 : SFX_ScriptSoundCmd2)(v);
            break;
        }
        case 157: {
            const uint16_t v = r.word();
            if (r.ok)
                SFX_SetLevelSoundMode(uint8_t(v));
            break;
        }
        case 158: WorldServices().endRun(); break;
        case 159:
            if (const char* block = r.str())
                SFX_TriggerSoundBlock(block);
            break;
        case 160: {
            const uint16_t mode = r.word();
            if (r.ok && firstCamera())
                firstCamera()->SetMode(mode);
            break;
        }
        case 162:
            r.str();
            CMD_ASSERT(false, "LoadAI command not supported!");
            break;
        case 163:
        case 177: {
            // Stored in the first skater by the original; nothing reads it.
            r.word();
            break;
        }
        case 166:
        case 169: {
            const int16_t v = int16_t(r.word());
            if (r.ok)
                (code == 166 ? M3d_OTPushback : M3d_OTPushback2) = v;
            break;
        }
        case 167: {
            const uint16_t zoom = r.word();
            const uint16_t frames = r.word();
            if (r.ok && firstCamera())
                firstCamera()->SetZoomRamp(zoom, frames);
            break;
        }
        case 170: {
            const uint16_t v = r.word();
            if (r.ok)
                SuspendDistance = v;
            break;
        }
        case 171: {
            const uint32_t checksum = r.dword();
            CSVector angles;
            angles.vx = int16_t(r.word());
            angles.vy = int16_t(r.word());
            angles.vz = int16_t(r.word());
            // If the list runs out, the operands read as 0 and -1, so nothing is built from them.
            if (r.ok)
                new CBackground(int(checksum), angles);
            break;
        }
        case 173:
            if (CCamera* cam = firstCamera())
                cam->SetTarget(cam->mpTripod);
            break;
        case 175: break;
        case 200: r.word(), r.word(); break;
        case 201: {
            const uint32_t endId = r.dword();
            const int gapId = int16_t(r.word());
            if (r.ok)
                gap(point, node, endId, gapId);
            break;
        }
        case 202: {
            const uint32_t high = r.word();
            const uint32_t low = r.word();
            if (r.ok) {
                // The colour comes as two words, high first, so it needs no padding to 4: 0x0012
                // and 0x3456 give 0x00123456.
                Db_SkyColor = int32_t((high << 16) + low);
                Db_UpdateSky();
            }
            break;
        }
        case 203: {
            const int flag = int16_t(r.word());
            if (!r.ok)
                break;
            DEBUG_SetAssertSite(__FILE__, __LINE__);
            ASSERTER(flag >= 0 && flag <= 7, "Illegal Flag (%d)", flag);
            uint8_t* flags = WorldServices().levelFlags();
            // Out of range the report is all that happens. Otherwise one bit is added and the rest
            // stay: flag 3 sets bit value 8.
            if (flag >= 0 && flag <= 7 && flags)
                *flags |= uint8_t(1u << flag);
            break;
        }
        default: CMD_ASSERT(false, "Unknown command\n "); break;
        }
    }
    // The loop ends the same way for an end word and for a truncated list; ok tells them apart.
    CMD_ASSERT(r.ok, "Command list runs past its node");
    if (fogSet)
        M3d_SetFog(fog[0], fog[1], fog[2]);
    // Counts only the blocks that were entered, since a skipped one never raised ifDepth.
    CMD_ASSERT(ifDepth == 0, "Missing Endif");
    gState.depth--;
}

// Clears the runner along with the depth, so lists run for real again.
void Trig_ResetCommandsForTest() { gState = {}; }
CORVEL_RESET("trigcmd", 470, Trig_ResetCommandsForTest)

void Trig_SetListRunnerForTest(TrigListRunner runner) { gState.runner = runner; }
