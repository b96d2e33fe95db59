// The crowd: its murmuring loop, its reactions to landed and lost combos and
// to falls, and its grumbling after poor play. Its sound calls land in the
// recorder below, through the sound module's test sink.
#include "game/crowd.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cstdlib>
#include <vector>

#include "runtime/globals.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/leveltable.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// Comparing all the fields lets a test match whole lists at once. For a volume change the id field
// holds the sound's handle.
struct Sound {
    int id;
    int first, second; // a mono sound's volume is its first
    bool operator==(const Sound&) const = default;
};
// Lets the test library print a readable list when two of them differ.
std::ostream& operator<<(std::ostream& o, const Sound& s)
{
    return o << "{" << s.id << ", " << s.first << ", " << s.second << "}";
}

std::vector<Sound> gPlayed;
std::vector<Sound> gVolumes; // SFX_SetVolume: handle, first, second
std::vector<int> gStopped;

// Takes the crowd's sound calls in place of the sound library.
class Recorder : public SFXSink {
public:
    // Mono and stereo sounds get different handles, 7 and 8, so a later volume change or stop
    // shows which sound it was meant for. A mono sound is stored with 0 as its second volume,
    // which ids() relies on.
    int PlayX(int id, short volume, int) override
    {
        gPlayed.push_back({id, volume, 0});
        return 7;
    }
    int PlayStereo(int id, int first, int second, int) override
    {
        gPlayed.push_back({id, first, second});
        return 8;
    }
    void SetVolume(int handle, int first, int second) override { gVolumes.push_back({handle, first, second}); }
    void Stop(int handle) override { gStopped.push_back(handle); }
};
Recorder gRecorder;

constexpr int kContestLevel = 0; // has the crowd flag, and is a competition level
constexpr int kParkLevel = 1;    // no crowd

// Starts each test in a one-player career game on the crowd level, with empty recordings and the
// crowd's own state reset.
class Crowd : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        SFX_SetSinkForTest(&gRecorder);
        gPlayed.clear();
        gVolumes.clear();
        gStopped.clear();
        GLevel = kContestLevel;
        GGame = GAME_CAREER;
        GNumberOfPlayers = 1;
        // A fixed seed makes the random picks, volumes and waiting times repeat from run to run.
        Utils_SeedRandom(312921176);
        Crowd_ResetForTest();
    }
    // The sound ids played, with the random pick of two shown as the first.
    std::vector<int> ids() const
    {
        std::vector<int> out;
        // Sound 285 counts as 48 and a mono 50 as 47. Grumbles also use 50 but in stereo, so their
        // second volume is not 0 and they keep their id.
        for (const Sound& s : gPlayed)
            out.push_back(s.id == 285 ? 48 : s.id == 50 && s.second == 0 ? 47 : s.id);
        return out;
    }
    TempDir dir_;
    ResetScope reset_;
};

// The other tests rest on these flags. If the level table changes, this one fails and names the
// cause.
TEST_F(Crowd, TheLevelTableHasTheFlags)
{
    ASSERT_EQ(LevelTable[kContestLevel].Crowd, 1);
    ASSERT_EQ(LevelTable[kContestLevel].Competition, 1);
    ASSERT_EQ(LevelTable[kParkLevel].Crowd, 0);
}

TEST_F(Crowd, ReactionsToLandedCombos)
{
    struct Case {
        int points;
        std::vector<int> ids; // 48 stands for 48 or 285
        std::vector<int> volumes;
    };
    // The volumes fit v = points * 16384 / 10000, rounded down and held at 16384: 2000 points give
    // 3276, and 20000 would give 32768 and so play at the cap. Sound 222 rises more slowly, by
    // 50000 instead of 10000: 20000 points give 6553.
    const Case cases[] = {
        {0, {}, {}},
        {300, {}, {}},                  // below 400: nothing
        {400, {46}, {4 * 655}},         // v = 655: four times it
        {1250, {46}, {4 * 2048}},       // v = 2048 is not above 2048
        {2000, {48, 46}, {3276, 3276}}, // above 2048: a cheer and 46
        {8000, {48, 46, 49}, {13107, 13107, 13107}},
        {20000, {222, 48, 46, 49}, {6553, 16384, 16384, 16384}}, // a competition level's big combo
        {200000, {222, 48, 46, 49}, {16384, 16384, 16384, 16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        gPlayed.clear();
        Crowd_ReactToCombo(c.points);
        EXPECT_EQ(ids(), c.ids);
        std::vector<int> volumes;
        for (const Sound& s : gPlayed)
            volumes.push_back(s.first);
        EXPECT_EQ(volumes, c.volumes);
    }
}

TEST_F(Crowd, ReactionsToBailsAndFalls)
{
    struct Case {
        int points;
        std::vector<int> ids; // 47 stands for 47 or 50
        std::vector<int> volumes;
    };
    // Here v fits points * 16384 / 5000, between 4096 and 16384: 1249 gives 4092 and is lifted,
    // 5000 gives 16384. From 1250 on, sound 46 comes first at half the volume. Sound 223 follows
    // the slower scale of 222 above.
    const Case cases[] = {
        {50, {47}, {4096}},             // lifted to 4096
        {1249, {47}, {4096}},           // v = 4092
        {1250, {46, 47}, {2048, 4096}}, // v = 4096: half of it first
        {5000, {46, 47}, {8192, 16384}},
        {20000, {223, 46, 47}, {6553, 8192, 16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        gPlayed.clear();
        Crowd_ReactToBail(c.points);
        EXPECT_EQ(ids(), c.ids);
        std::vector<int> volumes;
        for (const Sound& s : gPlayed)
            volumes.push_back(s.first);
        EXPECT_EQ(volumes, c.volumes);
    }
    struct Fall {
        int speed, volume;
    };
    // A fall plays sound 49 alone, at speed * 16384 / 80 and within 2048 to 16384: speed 40 gives
    // 8192, while 1 is lifted and 400 is cut.
    for (const Fall& f : {Fall{1, 2048}, Fall{40, 8192}, Fall{80, 16384}, Fall{400, 16384}}) {
        gPlayed.clear();
        Crowd_ReactToImpact(f.speed);
        EXPECT_EQ(gPlayed, (std::vector<Sound>{{49, f.volume, 0}})) << f.speed;
    }
}

TEST_F(Crowd, GrumblesGrowWithPoorPlayAndGoWithAGoodCombo)
{
    struct Step {
        const char* what;
        int kind; // 0 combo, 1 bail, 2 fall
        int value;
        int count;
    };
    // The count carries from step to step, so their order matters. Below 100 points a bail adds 2
    // and a combo takes 1 off, though not below 0; a fall adds 1. From 100 points on, a combo or a
    // bail clears it.
    const Step steps[] = {
        {"a poor bail", 1, 50, 2},
        {"another", 1, 99, 4},
        {"a third", 1, 10, 6},
        {"a poor combo", 0, 99, 5},
        {"a fall", 2, 10, 6},
        {"a good combo clears it", 0, 100, 0},
        {"a poor combo at 0", 0, 50, 0},
        {"a big bail clears it", 1, 100, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.kind == 0)
            Crowd_ReactToCombo(s.value);
        else if (s.kind == 1)
            Crowd_ReactToBail(s.value);
        else
            Crowd_ReactToImpact(s.value);
        EXPECT_EQ(Crowd_GrumbleCount(), s.count);
    }

    // Three poor bails: the crowd grumbles six times, louder first, about once
    // every 50 frames.
    for (int i = 0; i < 3; i++)
        Crowd_ReactToBail(10);
    ASSERT_EQ(Crowd_GrumbleCount(), 6);
    gPlayed.clear();
    int frames = 0;
    // The frame limit ends the loop if the count does not run down, so a failure cannot hang the
    // test.
    while (Crowd_GrumbleCount() > 0 && frames < 5000) {
        Crowd_Update();
        frames++;
    }
    std::vector<Sound> grumbles;
    for (const Sound& s : gPlayed)
        if (s.id == 50)
            grumbles.push_back(s);
    ASSERT_EQ(grumbles.size(), 6u);
    for (size_t i = 0; i < grumbles.size(); i++) {
        // Each grumble takes one off the count and is as loud as the count before it times 8192,
        // with a random 90 to 109 percent. The first is near 49152, between 44236 and 53575, and
        // the last near 8192.
        const int volume = int(6 - i) * 8192;
        SCOPED_TRACE(i);
        EXPECT_GE(grumbles[i].first, volume * 90 / 100);
        EXPECT_LE(grumbles[i].first, volume * 109 / 100);
        EXPECT_GE(grumbles[i].second, volume * 90 / 100);
        EXPECT_LE(grumbles[i].second, volume * 109 / 100);
    }
    // Wide limits on the total, an average of 20 to 150 frames for each grumble, because the waits
    // are random.
    EXPECT_GT(frames, 6 * 20);
    EXPECT_LT(frames, 6 * 150);
}

// However long the poor play, a grumble's volume never wraps negative.
TEST_F(Crowd, AGrumbleOfAHugeCountStaysLoud)
{
    // Each poor bail adds 2, so 3000 of them give 6000.
    for (int i = 0; i < 3000; i++)
        Crowd_ReactToBail(10);
    ASSERT_EQ(Crowd_GrumbleCount(), 6000);
    gPlayed.clear();
    for (int frames = 0; frames < 500 && gPlayed.empty(); frames++)
        Crowd_Update();
    // Also asks for the largest possible value directly, where anything above 100 percent would no
    // longer fit in an int.
    Crowd_Grumble(INT32_MAX);
    ASSERT_GE(gPlayed.size(), 2u);
    for (const Sound& s : gPlayed) {
        if (s.id != 50)
            continue;
        // Divides before multiplying because 6000 * 8192 * 90 is over 4 billion and does not fit
        // in an int. In this order the bound is 44236800.
        EXPECT_GT(s.first, 6000 * 8192 / 100 * 90);
        EXPECT_GT(s.second, 6000 * 8192 / 100 * 90);
    }
}

// The loop's two volumes drift toward random targets in steps of 100, one
// channel a frame; the sound gets two thirds of them.
TEST_F(Crowd, TheLoopDriftsOneChannelAFrame)
{
    // The loop starts silent, and the volume changes below bring it up.
    Crowd_Start();
    ASSERT_EQ(gPlayed, (std::vector<Sound>{{44, 0, 0}}));
    EXPECT_NE(TestLog().find("Pitch = 65535 \n"), std::string::npos);
    int first = 0, second = 0, moves = 0, firstMoves = 0, secondMoves = 0;
    for (int frame = 0; frame < 3000; frame++) {
        // Remembers how many volume changes there were, so the frame can be held to one when a
        // channel moved and none when neither did.
        const size_t calls = gVolumes.size();
        Crowd_Update();
        int f = 0, s = 0;
        Crowd_Volumes(&f, &s);
        EXPECT_LE(std::abs(f - first), 100);
        EXPECT_LE(std::abs(s - second), 100);
        EXPECT_FALSE(f != first && s != second) << "both channels moved in frame " << frame;
        if (f != first || s != second) {
            moves++;
            firstMoves += f != first;
            secondMoves += s != second;
            ASSERT_EQ(gVolumes.size(), calls + 1);
            // Handle 7 is the one the recorder gave the loop. The division rounds down, so a
            // volume of 100 is sent as 66.
            EXPECT_EQ(gVolumes.back(), (Sound{7, f * 2 / 3, s * 2 / 3}));
        } else {
            EXPECT_EQ(gVolumes.size(), calls);
        }
        first = f;
        second = s;
    }
    // Both channels must have moved often; otherwise a loop that drifts on one side only would
    // pass the checks above.
    EXPECT_GT(firstMoves, 100);
    EXPECT_GT(secondMoves, 100);
    Crowd_Stop();
    EXPECT_EQ(gStopped, std::vector<int>{7});
}

TEST_F(Crowd, SilentWithTwoPlayersOrWithoutTheCrowdFlag)
{
    struct Case {
        const char* what;
        int level, game, players;
        bool loop, reactions;
    };
    // The loop needs a career game and the crowd flag, whatever the number of players. Reactions
    // to combos and bails need the flag and a single player, whatever the game.
    const Case cases[] = {
        {"a career crowd level", kContestLevel, GAME_CAREER, 1, true, true},
        {"two players", kContestLevel, GAME_CAREER, 2, true, false},
        {"no crowd flag", kParkLevel, GAME_CAREER, 1, false, false},
        {"a single session", kContestLevel, GAME_SINGLE, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the grumble count and the loop of the case before, so each case is judged by its
        // own settings.
        Crowd_ResetForTest();
        gPlayed.clear();
        GLevel = c.level;
        GGame = c.game;
        GNumberOfPlayers = c.players;
        Crowd_Start();
        EXPECT_EQ(!gPlayed.empty(), c.loop);
        gPlayed.clear();
        Crowd_ReactToCombo(5000);
        Crowd_ReactToBail(50);
        EXPECT_EQ(!gPlayed.empty(), c.reactions);
        gPlayed.clear();
        Crowd_ReactToImpact(40);
        Crowd_Grumble(8192);
        // Falls and grumbles follow the rule of the loop, not that of the reactions: with two
        // players they are still heard, in a single session they are not.
        EXPECT_EQ(!gPlayed.empty(), c.loop) << "falls and grumbles: career crowd levels";
        if (c.level == kParkLevel) {
            // The poor bail and the fall above would have raised the count on a crowd level; here
            // they must leave no trace.
            EXPECT_EQ(Crowd_GrumbleCount(), 0);
        }
        Crowd_Stop();
    }
}

} // namespace
