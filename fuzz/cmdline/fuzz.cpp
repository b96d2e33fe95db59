// The command line and the network switch's letters: every setting lands in
// its range, and only the switches present change anything.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/globals.h"
#include "pc/netgame.h"
#include "pc/d3dinit.h"
#include "pc/winmain.h"
#include "support.h"

namespace {

// Marks a global the parser left alone: a value still equal to it after a parse counts as
// unwritten.
constexpr int32_t kUnset = -12345;

// Runs before each of the two parses, so the second check cannot pass on what the first one left,
// and once more at the end.
void reset()
{
    gCmdSwitch = CmdSwitchStruct{};
    // 7 is neither 1 nor 2, so the player check passes only if the parser itself writes the count.
    gCmdSwitch.numPlayers = 7;
    GAutoTest = GAutoLevel = kUnset;
    LiveForever = DumpTextures = SoftwareRenderer = 0;
    ScreenWidth = ScreenHeight = kUnset;
    gNetGame = NetGameState{};
}

// Positions of the switches with this letter.
bool hasSwitch(const std::string& s, char letter, size_t* last = nullptr)
{
    bool found = false;
    // Written as i + 1 < size because size() - 1 would wrap on an empty string. A dash counts
    // anywhere, even inside a word: "x-Ix" holds the switch I. The letter argument must be upper
    // case.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '-' && std::isalpha(static_cast<unsigned char>(s[i + 1])) &&
            std::toupper(static_cast<unsigned char>(s[i + 1])) == letter) {
            found = true;
            // The scan runs on after a match, so this ends as the last position; it stays
            // untouched when the switch is absent.
            if (last)
                *last = i;
        }
    return found;
}

// The letters the network switch reads: its word after the two switch characters.
std::string netWord(const char* text)
{
    const char* p = text;
    // A lone "-" is kept as part of the word, since skipping two characters would step past the
    // terminator.
    if (p[0] == '-' && p[1] != '\0')
        p += 2;
    std::string w;
    // The casts matter: the ctype functions are undefined for negative char values, which bytes
    // from 0x80 up can give.
    for (; *p != '\0' && !std::isspace(static_cast<unsigned char>(*p)); ++p)
        w += char(std::toupper(static_cast<unsigned char>(*p)));
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = raw.c_str(); // as the process hands it over: up to a NUL

    reset();
    WINMAIN_ParseCommandLine(text.c_str());
    FUZZ_CHECK(gCmdSwitch.numPlayers == 1 || gCmdSwitch.numPlayers == 2, "%d players", gCmdSwitch.numPlayers);
    FUZZ_CHECK(SoftwareRenderer == (hasSwitch(text, 'S') ? 1 : 0), "software renderer %d", SoftwareRenderer);
    FUZZ_CHECK(DumpTextures == (hasSwitch(text, 'D') ? 1 : 0), "texture dumps %d", DumpTextures);
    FUZZ_CHECK(gNetGame.enabled == hasSwitch(text, 'N'), "network play %d", gNetGame.enabled);
    FUZZ_CHECK(LiveForever == 0 || hasSwitch(text, 'I'), "live for ever without its switch");
    // Checked both ways, so the switch must always write a level; the width below may stay unset
    // even with its switch.
    FUZZ_CHECK((GAutoLevel != kUnset) == hasSwitch(text, 'L'), "auto level %d", GAutoLevel);
    FUZZ_CHECK(ScreenWidth == kUnset || hasSwitch(text, 'R'), "screen width %d without its switch", ScreenWidth);
    FUZZ_CHECK(ScreenHeight == kUnset || ScreenWidth != kUnset, "a height without a width");
    size_t lastA = 0, lastL = 0, lastN = 0;
    const bool a = hasSwitch(text, 'A', &lastA), l = hasSwitch(text, 'L', &lastL), n = hasSwitch(text, 'N', &lastN);
    if (!a && !l && !n)
        FUZZ_CHECK(GAutoTest == 0, "automatic mode %d without a switch", GAutoTest);
    // Only the later switch decides. In "-A3 -I -L12", A is at 0 and L at 7, so the mode must be
    // 1; with A last, nothing is checked.
    if ((l || n) && (!a || std::max(l ? lastL : 0, n ? lastN : 0) > lastA))
        FUZZ_CHECK(GAutoTest == 1, "automatic mode %d after a level or network switch", GAutoTest);

    // The network switch's letters on their own.
    reset();
    // The whole text goes in even when it has no network switch, so the two-player setup must hold
    // for any input, an empty one included.
    NETGAME_ParseOptions(text.c_str());
    const std::string w = netWord(text.c_str());
    FUZZ_CHECK(gNetGame.enabled && gCmdSwitch.numPlayers == 2, "network switch did not set up two players");
    FUZZ_CHECK(gNetGame.chatOnly == (w.find('C') != std::string::npos), "chat only");
    FUZZ_CHECK(gNetGame.host == (w.find('H') != std::string::npos), "host");
    FUZZ_CHECK(gNetGame.join == (w.find('J') != std::string::npos), "join");
    FUZZ_CHECK(gNetGame.quiet == (w.find('Q') != std::string::npos), "quiet");
    // The last of M, T and X wins: "-NCXM" gives the word "CXM", whose last match is M, so kind 2
    // is wanted; "HQ" has none and wants 0.
    const size_t kind = w.find_last_of("MTX");
    const int want = kind == std::string::npos ? 0 : w[kind] == 'M' ? 2 : w[kind] == 'T' ? 1 : 3;
    FUZZ_CHECK(gNetGame.connectionKind == want, "connection kind %d, want %d", gNetGame.connectionKind, want);
    reset();
    return 0;
}
