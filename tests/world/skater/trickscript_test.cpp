#include "world/skater/trickscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sfx.h"
#include "base/utils.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/skater_env.h"
#include "support/trickfile.h"
#include "world/objects/ob.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "world/spool.h"

using namespace fixture;

namespace {

std::vector<int> gScriptSounds;
struct AnimCall {
    int anim, start, end, second;
    bool operator==(const AnimCall&) const = default;
};
std::vector<AnimCall> gScriptAnims;

class ScriptSounds : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        gScriptSounds.push_back(id);
        return 100;
    }
};
ScriptSounds gScriptSoundSink;

// Playing an animation runs it over frames 0 to 10 (or the range given).
void RecordScriptAnim(CPelko* p, int anim, int start, int end, int second)
{
    gScriptAnims.push_back({anim, start, end, second});
    p->mAnim = uint16_t(anim);
    p->mStartFrame = p->mFrame = int16_t(start < 0 ? 0 : start);
    p->mTargetFrame = int8_t(end < 0 ? 10 : end);
    p->mAnimDir = 1;
    p->mNumFrames = 30;
    p->mAnimFinished = 0;
}

class TrickScripts : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        gScriptSounds.clear();
        gScriptAnims.clear();
        SFX_SetSinkForTest(&gScriptSoundSink);
        Pelko_SetAnimRecorderForTest(RecordScriptAnim);
        GClock = 1000;
        skater = new CPelko();
        skater->mpPad = &pad;
    }
    void TearDown() override
    {
        delete skater;
        MechList = nullptr;
        Trick_ResetForTest();
        Pelko_SetAnimRecorderForTest(nullptr);
        SFX_SetSinkForTest(nullptr);
        SkaterTest::TearDown();
    }
    // The standard file with the scripts given after its own; the skater is
    // not started on any.
    void Use(const TrickAsm& scripts)
    {
        TrickFile f = StandardTrickFile();
        f.scripts(scripts);
        layout = f.layout();
        image = f.bytes();
        Trick_SetFileForTest(image.data(), int(image.size()));
    }
    const char* Script(const std::string& label) const { return GTricks + layout.labels.at(label); }
    int Offset(const char* p) const { return int(p - GTricks); }
    // Starts the script at label and runs its first frame.
    void Start(const std::string& label)
    {
        skater->BeginTrick(Script(label));
        TrickScript_Run(skater);
    }

    SControl pad{};
    CPelko* skater = nullptr;
    Bytes image;
    TrickLayout layout;
};

TEST_F(TrickScripts, BeginTrickSetsUpTheScript)
{
    Use(TrickAsm().label("s").op(TRICK_EXIT));
    CPelko* p = skater;
    p->mTrickMayLand = p->mTweakCount = p->mTweakLimit = 5;
    p->mpTrickReturn = p->mQueuedLanding = p->mQueuedJumpTrick = p->mQueuedManual = Script("kick");
    p->mGrindBailType = p->mBailType = 3;
    p->mGrindAllowance = 9;
    p->mAnimSpeed = 7;
    p->BeginTrick(Script("s"));
    EXPECT_EQ(p->mInTrick, 1);
    EXPECT_EQ(p->mTrickScriptRunning, 1);
    EXPECT_EQ(p->mpTrickScript, Script("s"));
    EXPECT_EQ((std::vector<int>{p->mTrickMayLand, p->mTweakCount, p->mTweakLimit, p->mGrindBailType, p->mBailType,
                                p->mGrindAllowance}),
              std::vector<int>(6, 0));
    EXPECT_EQ(p->mpTrickReturn, nullptr);
    EXPECT_EQ(p->mQueuedLanding, nullptr);
    EXPECT_EQ(p->mQueuedJumpTrick, nullptr);
    EXPECT_EQ(p->mQueuedManual, nullptr);
    EXPECT_EQ(p->mAnimSpeed, 65536);
    EXPECT_EQ(p->mTrickPoints, 123);
    EXPECT_STREQ(p->mpTrickName, "Trick");
    TrickScript_Run(p);
    EXPECT_EQ(p->mInTrick, 0);
    EXPECT_EQ(p->mTrickScriptRunning, 0);
    EXPECT_EQ(p->mTrickMayLand, 1);
}

// Waits set the position back to the command and end the frame; frame
// operands count back from the range's end when negative.
TEST_F(TrickScripts, WaitsHoldTheFrameUntilTheAnimationGetsThere)
{
    Use(TrickAsm()
            .label("end")
            .op(TRICK_WAIT_FRAME, {kTrickFrameRangeEnd})
            .op(TRICK_FRAMEDONE)
            .label("back2")
            .op(TRICK_WAIT_FRAME, {-2})
            .op(TRICK_FRAMEDONE)
            .label("frame25")
            .op(TRICK_WAIT_FRAME, {25})
            .op(TRICK_FRAMEDONE));
    struct ScriptCase {
        const char* what;
        const char* script;
        int frame, dir, start, target, finished;
        bool waits;
    } cases[] = {
        {"range end, short of it", "end", 19, 1, 0, 20, 0, true},
        {"range end, reached", "end", 20, 1, 0, 20, 0, false},
        {"range end, finished early", "end", 5, 1, 0, 20, 1, false},
        {"-2 forward: frame 17", "back2", 17, 1, 0, 20, 0, true},
        {"-2 forward: frame 18", "back2", 18, 1, 0, 20, 0, false},
        {"-2 backward: target 4 counts up to 6", "back2", 7, -1, 20, 4, 0, true},
        {"-2 backward: frame 6", "back2", 6, -1, 20, 4, 0, false},
        {"25 past the last frame (20) is the last frame", "frame25", 19, 1, 0, 20, 0, true},
        {"25 at the last frame", "frame25", 20, 1, 0, 20, 0, false},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        skater->BeginTrick(Script(c.script));
        skater->mFrame = int16_t(c.frame);
        skater->mAnimDir = int8_t(c.dir);
        skater->mStartFrame = int16_t(c.start);
        skater->mTargetFrame = int8_t(c.target);
        skater->mNumFrames = 21;
        skater->mAnimFinished = uint8_t(c.finished);
        TrickScript_Run(skater);
        EXPECT_EQ(Offset(skater->mpTrickScript), Offset(Script(c.script)) + (c.waits ? 0 : 4));
    }
}

TEST_F(TrickScripts, FrameIndexReadsTheRangeAndClampsToTheAnimation)
{
    struct ScriptCase {
        int f, dir, target, numFrames, expected;
    } cases[] = {
        {kTrickFrameRangeEnd, 1, 12, 30, 12},
        {7, 1, 12, 30, 7},
        {40, 1, 12, 30, 29},
        {-2, 1, 20, 30, 18},
        {-25, 1, 20, 30, 0},
        {-2, -1, 4, 30, 6},
        {-40, -1, 4, 30, 29},
    };
    for (const ScriptCase& c : cases) {
        skater->mAnimDir = int8_t(c.dir);
        skater->mTargetFrame = int8_t(c.target);
        skater->mNumFrames = uint8_t(c.numFrames);
        EXPECT_EQ(TrickScript_FrameIndex(skater, c.f), c.expected) << c.f << " dir " << c.dir;
    }
}

TEST_F(TrickScripts, SkipFrameStaysInsideThePlayRange)
{
    Use(TrickAsm()
            .label("skip50")
            .op(TRICK_SKIPFRAME, {50})
            .op(TRICK_FRAMEDONE)
            .label("skip3")
            .op(TRICK_SKIPFRAME, {3})
            .op(TRICK_FRAMEDONE)
            .label("back50")
            .op(TRICK_SKIPFRAME, {-50})
            .op(TRICK_FRAMEDONE));
    struct ScriptCase {
        const char* script;
        int frame, dir, start, target, expected;
    } cases[] = {
        {"skip50", 10, 1, 0, 20, 20}, {"skip3", 10, 1, 0, 20, 13}, {"skip50", 5, -1, 20, 0, 0},
        {"skip3", 5, -1, 20, 0, 2},   {"back50", 10, 1, 4, 20, 4},
    };
    for (const ScriptCase& c : cases) {
        skater->BeginTrick(Script(c.script));
        skater->mFrame = int16_t(c.frame);
        skater->mAnimDir = int8_t(c.dir);
        skater->mStartFrame = int16_t(c.start);
        skater->mTargetFrame = int8_t(c.target);
        TrickScript_Run(skater);
        EXPECT_EQ(skater->mFrame, c.expected) << c.script << " from " << c.frame;
    }
}

// Reversing an animation that had played out runs it back: the wait for the
// old start frame holds until the frames get there again.
TEST_F(TrickScripts, ReverseRunsAFinishedAnimationBack)
{
    Use(TrickAsm().label("s").op(TRICK_REVERSE).op(TRICK_WAIT_FRAME, {kTrickFrameRangeEnd}).op(TRICK_FRAMEDONE));
    skater->BeginTrick(Script("s"));
    skater->mFrame = 20;
    skater->mAnimDir = 1;
    skater->mStartFrame = 2;
    skater->mTargetFrame = 20;
    skater->mNumFrames = 21;
    skater->mAnimFinished = 1;
    TrickScript_Run(skater);
    EXPECT_EQ(skater->mAnimDir, -1);
    EXPECT_EQ(skater->mStartFrame, 20);
    EXPECT_EQ(skater->mTargetFrame, 2);
    EXPECT_EQ(skater->mAnimFinished, 0);
    EXPECT_EQ(Offset(skater->mpTrickScript), Offset(Script("s")) + 1) << "the wait holds";
    skater->mFrame = 2;
    TrickScript_Run(skater);
    EXPECT_EQ(Offset(skater->mpTrickScript), Offset(Script("s")) + 5) << "frame 2 reached";
}

// 10 + 5 x 20 x 20 / 1000 = 12 points onto the trick on top of the combo.
TEST_F(TrickScripts, TweakGrowsWithTheSquareOfTheTweaksSoFar)
{
    Use(TrickAsm().label("s").op(TRICK_TWEAK, {10, 5}).op(TRICK_FRAMEDONE));
    skater->StartCombo();
    skater->ScoreTrick("Lip", 100, 0, -1);
    skater->BeginTrick(Script("s"));
    skater->mTweakCount = 20;
    TrickScript_Run(skater);
    EXPECT_EQ(skater->mPanel.mTrickStack[0].mPoints, 112);
    EXPECT_EQ(skater->mTweakCount, 21);
}

// The draws of the main generator, worked out by randomgoto_expected.py.
TEST_F(TrickScripts, RandomGotoTakesTheDrawnTarget)
{
    TrickAsm s;
    s.label("r").op(TRICK_RANDOMGOTO, {3, At{"t0"}, At{"t1"}, At{"t2"}});
    for (int i = 0; i < 3; i++)
        s.label("t" + std::to_string(i)).op(TRICK_SET_SCORE, {i}).op(TRICK_FRAMEDONE);
    Use(s);
    const std::vector<int> expected = {0, 1, 0, 2, 0, 2, 2, 0, 2, 2, 0, 0};
    Utils_SeedRandom(4321);
    std::vector<int> taken;
    for (size_t i = 0; i < expected.size(); i++) {
        Start("r");
        taken.push_back(skater->mTrickPoints);
    }
    EXPECT_EQ(taken, expected);
}

// Every defined opcode's length, from the command table; a name runs past its
// zero, the random jump over its targets, an undefined byte one on.
TEST_F(TrickScripts, SkipCommandStepsOverEachCommand)
{
    const std::vector<int> one = {2,  3,  7,  12, 19, 20, 22, 26, 28, 30, 32, 34, 44,
                                  48, 49, 50, 51, 53, 59, 60, 62, 70, 74, 77, 86, 87};
    auto lengthOf = [&](int op) {
        if (std::find(one.begin(), one.end(), op) != one.end())
            return 1;
        switch (op) {
        case 82:
        case 85: return 2;
        case 76: return 4;
        case 23:
        case 55:
        case 71:
        case 72: return 5;
        case 15:
        case 43:
        case 56:
        case 69: return 7;
        case 79: return 9;
        default: return 3;
        }
    };
    char bytes[16] = {};
    for (int op = 1; op <= 87; op++) {
        if (op == 4 || op == 5 || op == 6 || op == 8 || op == TRICK_SET_NAME || op == TRICK_RANDOMGOTO)
            continue;
        bytes[0] = char(op);
        EXPECT_EQ(TrickScript_SkipCommand(bytes) - bytes, lengthOf(op)) << op;
    }
    Use(TrickAsm()
            .label("lip")
            .op(TRICK_LIPSND, {1, 2, 3, 4})
            .label("name")
            .op(TRICK_SET_NAME, {std::string("Ollie North")})
            .label("random")
            .op(TRICK_RANDOMGOTO, {2, At{"lip"}, At{"lip"}})
            .label("odd")
            .raw(std::string(1, char(5)))
            .label("end"));
    EXPECT_EQ(TrickScript_SkipCommand(Script("lip")), Script("lip") + 9);
    EXPECT_EQ(TrickScript_SkipCommand(Script("name")), Script("name") + 13);
    EXPECT_EQ(TrickScript_SkipCommand(Script("random")), Script("random") + 7);
    StartTestLog();
    EXPECT_EQ(TrickScript_SkipCommand(Script("odd")), Script("odd") + 1);
    EXPECT_NE(TestLog().find("Script Error 5\n"), std::string::npos);
}

// A gosub inside a gosub is reported and replaces the return position; a
// return with none stored is reported and ends the script.
TEST_F(TrickScripts, GosubKeepsOneReturnPosition)
{
    Use(TrickAsm()
            .label("main")
            .op(TRICK_GOSUB, {At{"a"}})
            .op(TRICK_SET_SCORE, {7})
            .op(TRICK_EXIT)
            .label("a")
            .op(TRICK_GOSUB, {At{"b"}})
            .op(TRICK_SET_SCORE, {8})
            .op(TRICK_RETURN)
            .label("b")
            .op(TRICK_RETURN)
            .label("plain")
            .op(TRICK_GOSUB, {At{"b"}})
            .op(TRICK_SET_SCORE, {9})
            .op(TRICK_EXIT));
    StartTestLog();
    Start("plain");
    EXPECT_EQ(skater->mTrickPoints, 9);
    EXPECT_EQ(skater->mTrickMayLand, 1) << "ended by its exit";
    EXPECT_EQ(TestLog().find("Gosub"), std::string::npos);
    Start("main");
    EXPECT_EQ(skater->mTrickPoints, 8);
    EXPECT_EQ(skater->mTrickScriptRunning, 0);
    EXPECT_EQ(skater->mTrickMayLand, 0) << "stopped, not exited";
    EXPECT_NE(TestLog().find("Double nested Gosub"), std::string::npos);
    EXPECT_NE(TestLog().find("No return address from Gosub"), std::string::npos);
}

// The animation speed is the operand times 131072 / 60, over the whole
// 16-bit range of the operand.
TEST_F(TrickScripts, AnimSpeedTakesTheWholeOperandRange)
{
    const struct {
        int operand, speed;
    } cases[] = {{60, 131072}, {-30, -65536}, {32767, 71580603}, {-32768, -71582788}};
    TrickAsm s;
    for (const auto& c : cases)
        s.label(std::to_string(c.operand)).op(TRICK_ANIMSPEED, {c.operand}).op(TRICK_FRAMEDONE);
    Use(s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operand);
        Start(std::to_string(c.operand));
        EXPECT_EQ(skater->mAnimSpeed, c.speed);
    }
}

// A gosub as the file's last command keeps the file's end as its return
// position; the return goes there and the script stops at the next command
// read, without reading past the file.
TEST_F(TrickScripts, AReturnToTheFilesEndStopsTheScript)
{
    Use(TrickAsm()
            .label("sub")
            .op(TRICK_SET_SCORE, {5})
            .op(TRICK_FRAMEDONE)
            .op(TRICK_RETURN)
            .label("main")
            .op(TRICK_GOSUB, {At{"sub"}}));
    const char* end = GTricks + image.size();
    ASSERT_EQ(Script("main") + 3, end) << "the gosub is the file's last command";
    StartTestLog();
    Start("main");
    EXPECT_EQ(skater->mTrickPoints, 5);
    EXPECT_EQ(skater->mTrickScriptRunning, 1);
    EXPECT_EQ(skater->mpTrickReturn, end);
    TrickScript_Run(skater);
    EXPECT_EQ(skater->mTrickScriptRunning, 0);
    EXPECT_EQ(skater->mTrickMayLand, 0) << "stopped, not exited";
    EXPECT_EQ(skater->mpTrickReturn, nullptr);
    EXPECT_NE(TestLog().find("the script lies outside the trick file"), std::string::npos) << TestLog();
}

// What a script reads lies inside the file: a target outside is logged and
// not taken; a cut-off command or an unterminated name ends the script; a
// bad axis, count or rail type is logged and does nothing; a script that
// never ends its frame is stopped.
// A frame may run 1000 commands, its end the last of them; one more and the
// script is stopped as a runaway.
TEST_F(TrickScripts, AFrameEndsAtItsThousandthCommandAndNoLater)
{
    TrickAsm s;
    for (int n : {999, 1000}) {
        s.label("n" + std::to_string(n));
        for (int i = 0; i < n; i++)
            s.op(TRICK_SET_SCORE, {i});
        s.op(TRICK_FRAMEDONE).op(TRICK_EXIT);
    }
    Use(s);
    for (int n : {999, 1000}) {
        SCOPED_TRACE(n);
        StartTestLog();
        Start("n" + std::to_string(n));
        EXPECT_EQ(skater->mTrickScriptRunning != 0, n == 999);
        EXPECT_EQ(TestLog().find("1000 commands") != std::string::npos, n == 1000);
    }
}

TEST_F(TrickScripts, ReadsStayInsideTheFileAndBadOperandsDoNothing)
{
    TrickAsm s;
    s.label("gotoOut").op(TRICK_GOTO, {0x7000}).op(TRICK_SET_SCORE, {3}).op(TRICK_FRAMEDONE);
    s.label("gotoNeg").op(TRICK_GOSUB, {-2}).op(TRICK_SET_SCORE, {4}).op(TRICK_FRAMEDONE);
    s.label("setoffOut").op(TRICK_SETOFF, {0x7FFF}).op(TRICK_SETJUMP, {-1}).op(TRICK_FRAMEDONE);
    s.label("axis").op(TRICK_ROTATE, {3, 10, 100}).op(TRICK_ROTATE, {-1, 10, 100}).op(TRICK_FRAMEDONE);
    s.label("random0").op(TRICK_RANDOMGOTO, {0}).op(TRICK_SET_SCORE, {5}).op(TRICK_FRAMEDONE);
    s.label("randomOut").op(TRICK_RANDOMGOTO, {1, 0x7000}).op(TRICK_SET_SCORE, {6}).op(TRICK_FRAMEDONE);
    s.label("lip").op(TRICK_LIPSND, {40, 41, 42, 43}).op(TRICK_FRAMEDONE);
    s.label("spin").op(TRICK_GOTO, {At{"spin"}});
    s.label("cut").raw(std::string(1, char(TRICK_SET_SCORE)));
    Use(s);
    struct ScriptCase {
        const char* script;
        int points;
        bool running;
        const char* log;
    } cases[] = {
        {"gotoOut", 3, true, "target 28672 lies outside"},
        {"gotoNeg", 4, true, "target -2 lies outside"},
        {"setoffOut", 123, true, "target 32767 lies outside"},
        {"axis", 123, true, "TRICK_ROTATE axis 3"},
        {"random0", 5, true, "TRICK_RANDOMGOTO with 0 targets"},
        {"randomOut", 6, true, "target 28672 lies outside"},
        {"spin", 123, false, "1000 commands"},
        {"cut", 123, false, "runs past the end"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        StartTestLog();
        Start(c.script);
        EXPECT_EQ(skater->mTrickPoints, c.points);
        EXPECT_EQ(skater->mTrickScriptRunning != 0, c.running);
        EXPECT_NE(TestLog().find(c.log), std::string::npos) << TestLog();
        EXPECT_EQ(skater->mpTrickReturn, nullptr);
        EXPECT_EQ(skater->mQueuedLanding, nullptr);
        EXPECT_EQ(skater->mQueuedJumpTrick, nullptr);
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(skater->mScriptTurnRate[a], 0);
    }
    // The lip sound by rail type; past 3 nothing plays.
    for (int type : {0, 3, 4, -1}) {
        gScriptSounds.clear();
        skater->mRailTypeFound = type;
        Start("lip");
        EXPECT_EQ(gScriptSounds, type >= 0 && type <= 3 ? std::vector<int>{40 + type} : std::vector<int>{}) << type;
    }
    // A name whose zero the file lacks: the last script of the file.
    TrickFile f = StandardTrickFile();
    f.scripts(TrickAsm().label("name").raw(std::string(1, char(TRICK_SET_NAME)) + "Unended"));
    layout = f.layout();
    image = f.bytes();
    Trick_SetFileForTest(image.data(), int(image.size()));
    StartTestLog();
    Start("name");
    EXPECT_STREQ(skater->mpTrickName, "Trick");
    EXPECT_EQ(skater->mTrickScriptRunning, 0);
    EXPECT_NE(TestLog().find("a name without its end"), std::string::npos);
    // A script pointer outside the file runs nothing.
    skater->BeginTrick(GTricks + image.size());
    TrickScript_Run(skater);
    EXPECT_EQ(skater->mTrickScriptRunning, 0);
}

// An undefined opcode is reported with the bytes around it, clears mInTrick
// and the script goes on with the next byte.
TEST_F(TrickScripts, UndefinedOpcodesAreReportedAndSteppedOver)
{
    Use(TrickAsm().label("s").raw(std::string(1, char(8))).op(TRICK_SET_SCORE, {77}).op(TRICK_FRAMEDONE));
    StartTestLog();
    Start("s");
    EXPECT_EQ(skater->mTrickPoints, 77);
    EXPECT_EQ(skater->mInTrick, 0);
    EXPECT_EQ(skater->mTrickScriptRunning, 1);
    EXPECT_NE(TestLog().find("(8) 10 77 0\n"), std::string::npos) << TestLog();
    EXPECT_NE(TestLog().find("Undefined Scrip command or script parse error"), std::string::npos);
}

// Scoring: on a rail as a rail trick (kind 1) into the open combo; elsewhere
// a combo is opened first and the trick is kind 0.
TEST_F(TrickScripts, DisplayScoresKindOneOnARailAndZeroElsewhere)
{
    Use(TrickAsm()
            .label("s")
            .op(TRICK_SET_NAME, {std::string("Nosegrind")})
            .op(TRICK_SET_SCORE, {150})
            .op(TRICK_DISPLAY)
            .op(TRICK_FRAMEDONE));
    struct ScriptCase {
        EPhysicsState state;
        bool comboOpen;
        int kind;
    } cases[] = {{PHYSICS_ON_RAIL, true, 1}, {PHYSICS_IN_AIR, false, 0}, {PHYSICS_ON_GROUND, true, 0}};
    for (const ScriptCase& c : cases) {
        delete skater;
        skater = new CPelko();
        skater->mpPad = &pad;
        skater->mPhysicsState = c.state;
        if (c.comboOpen)
            skater->StartCombo();
        Start("s");
        ASSERT_EQ(skater->mPanel.mNumTricks, 1) << c.state;
        EXPECT_EQ(skater->mPanel.mTrickStack[0].mKind, c.kind);
        EXPECT_EQ(skater->mPanel.mTrickStack[0].mPoints, 150);
        EXPECT_STREQ(skater->mPanel.mTrickStack[0].mpName, "Nosegrind");
        EXPECT_EQ(skater->mComboOpen, 1);
        EXPECT_EQ(skater->mComboHasTrick, 1);
    }
}

// A bail runs its script from the file's bail list until TRICK_BAILDONE ends
// it: the skater rolls again, standing still on animation 0.
TEST_F(TrickScripts, ABailRunsItsScriptUntilBailDone)
{
    Use(TrickAsm());
    CPelko* p = skater;
    p->mVel = CVector(0x40000, 0, 0);
    p->Bail(17, 0);
    EXPECT_EQ(p->mBailing, 1);
    EXPECT_EQ(p->mTrickScriptRunning, 1);
    EXPECT_EQ(gScriptAnims, (std::vector<AnimCall>{{kFixtureBailAnim, 0, -1, -1}}));
    p->ProcessTrickInput();
    EXPECT_EQ(p->mBailing, 1) << "the fall plays on";
    p->mFrame = 10;
    p->mVel = CVector(0x10000, 0, 0);
    p->ProcessTrickInput();
    EXPECT_EQ(p->mBailing, 0);
    EXPECT_EQ(p->mTrickScriptRunning, 0);
    EXPECT_EQ(gScriptAnims.back(), (AnimCall{0, 0, -1, -1}));
    EXPECT_EQ(p->mVel, CVector());
    EXPECT_EQ(p->mPushTimer, 4);
    // Crouched with square held: back into the crouch's rocking.
    gScriptAnims.clear();
    p->mCrouching = 1;
    pad.Square.IsDown = 1;
    p->Bail(17, 0);
    p->mFrame = 10;
    p->ProcessTrickInput();
    EXPECT_EQ(gScriptAnims.back(), (AnimCall{8, 0, 26, 19}));
    EXPECT_EQ(p->mCrouching, 1);
}

// TRICK_MIRROR toggles the mirror bit alone, which the flip test reads.
TEST_F(TrickScripts, MirrorTogglesTheFlipBit)
{
    Use(TrickAsm()
            .label("s")
            .op(TRICK_MIRROR)
            .op(TRICK_IFFLIPPED, {At{"flipped"}})
            .op(TRICK_SET_SCORE, {1})
            .op(TRICK_FRAMEDONE)
            .label("flipped")
            .op(TRICK_SET_SCORE, {2})
            .op(TRICK_FRAMEDONE));
    skater->mExtraFlags = EXTRAFLAGS_USEMATRIX;
    Start("s");
    EXPECT_EQ(skater->mExtraFlags, uint32_t(EXTRAFLAGS_USEMATRIX | EXTRAFLAGS_FLIPANIM));
    EXPECT_EQ(skater->mTrickPoints, 2);
    Start("s");
    EXPECT_EQ(skater->mExtraFlags, uint32_t(EXTRAFLAGS_USEMATRIX));
    EXPECT_EQ(skater->mTrickPoints, 1);
}

} // namespace

namespace {

// With the trace on, each command logs its name and operands; two traced
// under another command's name as they always were.
TEST_F(TrickScripts, TraceLogsEachCommandOnceTurnedOn)
{
    Use(TrickAsm()
            .label("s")
            .op(TRICK_SET_SCORE, {4})
            .op(TRICK_DEBUG, {1})
            .op(TRICK_SET_SCORE, {5})
            .op(TRICK_IFSWITCH, {0x7000})
            .op(TRICK_SETGRINDBAIL, {3})
            .op(TRICK_TURN, {1024})
            .op(TRICK_IFPHYSICSSTATE, {9, 0x7000})
            .op(TRICK_FRAMEDONE));
    StartTestLog();
    Start("s");
    const std::string log = TestLog();
    EXPECT_EQ(log.find("TRICK_SET_SCORE 4\n"), std::string::npos);
    for (const char* line :
         {"TRICK_DEBUG 1\n", "TRICK_SET_SCORE 5\n", "TRICK_IFFRONTSIDE (28672)\n", "TRICK_SETOFF 3\n",
          "TRICK_TURN 90 degrees\n", "TRICK_IFPHYSICSSTATE 9 28672\n", "TRICK_FRAMEDONE\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    EXPECT_EQ(skater->mGrindBailType, 3);
}

} // namespace

namespace {

// TRICK_ANIM past the model's animation table falls back as playing does: to
// the fallback animation when the table holds it, else to its last.
TEST_F(TrickScripts, AnimBeyondTheModelsTableFallsBack)
{
    Use(TrickAsm()
            .label("a1")
            .op(TRICK_ANIM, {1})
            .op(TRICK_FRAMEDONE)
            .label("a60")
            .op(TRICK_ANIM, {60})
            .op(TRICK_FRAMEDONE)
            .label("neg")
            .op(TRICK_ANIM, {-3})
            .op(TRICK_FRAMEDONE));
    struct ScriptCase {
        int count;
        const char* script;
        int anim;
    } cases[] = {
        {3, "a1", 1}, {3, "a60", 2}, {3, "neg", 2}, {50, "a60", kFallbackAnim}, {50, "a1", 1},
    };
    for (const ScriptCase& c : cases) {
        fixture::PsxFile f;
        std::vector<fixture::RawAnim> anims(size_t(c.count));
        for (fixture::RawAnim& a : anims)
            a.poses = {fixture::Pose{}};
        f.chunks.push_back(fixture::RawAnimChunk(anims));
        f.chunks.push_back(fixture::HierChunk({0}));
        const std::string name = "anims" + std::to_string(c.count);
        dir.write("data/" + name + ".psx", fixture::BuildPsx(f).bytes);
        const int r = Spool_PSX(name.c_str(), 0, 0, 1);
        SpoolSync();
        ASSERT_GE(r, 0);
        ASSERT_EQ(Ob_AnimCount(r), c.count);
        skater->mRegion = uint8_t(r);
        skater->mFrame = 5;
        Start(c.script);
        EXPECT_EQ(skater->mAnim, c.anim) << c.script << " of " << c.count;
        EXPECT_EQ(skater->mFrame, 0);
    }
}

} // namespace

namespace {

// A grab holds its pose while its button stays down, up to the frame given;
// a held tweak adds its points each frame the button is down.
TEST_F(TrickScripts, HeldButtonsExtendGrabsAndTweaks)
{
    Use(TrickAsm().label("tweak").op(TRICK_HOLD_TWEAK, {7}).op(TRICK_EXIT));
    CPelko* p = skater;
    GClock = 1000;
    p->SetButton(9, 1);
    p->mTrickButton = 9;
    p->mTrickStartTime = 1000;
    p->StartCombo();
    p->mPhysicsState = PHYSICS_IN_AIR;
    p->BeginTrick(Script("grab"));
    p->mTrickButton = 9;
    p->mTrickStartTime = 1000;
    TrickScript_Run(p);
    ASSERT_EQ(p->mPanel.mNumTricks, 1);
    EXPECT_EQ(p->mPanel.mTrickStack[0].mPoints, 200);
    const char* extend = p->mpTrickScript;
    EXPECT_EQ(*extend, TRICK_EXTEND_TO);
    p->mFrame = 8;
    TrickScript_Run(p);
    EXPECT_EQ(p->mpTrickScript, extend) << "held, short of frame 9 (10 less 1)";
    p->mFrame = 9;
    TrickScript_Run(p);
    EXPECT_EQ(p->mTrickScriptRunning, 0) << "frame 9 reached";
    // Let go before the frame: the grab ends there.
    p->BeginTrick(Script("grab"));
    p->mTrickStartTime = 1000;
    TrickScript_Run(p);
    GClock = 1010;
    p->SetButton(9, 0);
    TrickScript_Run(p);
    EXPECT_EQ(p->mTrickScriptRunning, 0);

    // The tweak: three frames held, then let go.
    p->BeginTrick(Script("tweak"));
    p->mTrickStartTime = 1020;
    GClock = 1020;
    p->SetButton(9, 1);
    const int before = p->mPanel.mTrickStack[p->mPanel.mNumTricks - 1].mPoints;
    for (int i = 0; i < 3; i++)
        TrickScript_Run(p);
    EXPECT_EQ(p->mPanel.mTrickStack[p->mPanel.mNumTricks - 1].mPoints, before + 21);
    EXPECT_EQ(p->mTweakCount, 3);
    GClock = 1030;
    p->SetButton(9, 0);
    TrickScript_Run(p);
    EXPECT_EQ(p->mTrickScriptRunning, 0);
    EXPECT_EQ(p->mPanel.mTrickStack[p->mPanel.mNumTricks - 1].mPoints, before + 21);
}

} // namespace
