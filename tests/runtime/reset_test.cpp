// Every module of the runtime layer registers its reset: whatever a test
// leaves, the registered resets put it back as at program start, and the
// names the game reads are the fields of each module's state.
#include "platform/reset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/gte.h"
#include "runtime/pathmap.h"
#include "runtime/prim.h"
#include "runtime/standin.h"
#include "runtime/sysexit.h"
#include "runtime/texref.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// One row for each module. `leave` has to set values that differ from the start values, or
// `atStart` would pass without any reset.
struct Case {
    const char* module;
    std::function<void()> leave;   // leaves the module away from its start
    std::function<void()> atStart; // checks it is back at its start
};

// Members are destroyed in reverse order, so reset_ ends while the temporary folder still exists.
class RuntimeResets : public ::testing::Test {
protected:
    TempDir dir_;
    ResetScope reset_;
};

// At namespace scope because the lambdas below capture nothing, and because registered memory must
// stay valid from `leave` through the reset to `atStart`.
alignas(8) char gBlockA[64];
alignas(8) char gBlockB[64];
Texture gTexture;
std::vector<std::string> gNotes;

TEST_F(RuntimeResets, PutEveryModuleBackAsAtProgramStart)
{
    const Case cases[] = {
        {"globals",
         [] {
             GPaused = 1;
             TimeScale = 1;
             CurrentWaterLevel = 0;
             GGame = GAME_TAG;
             // Just a non-null address to be cleared; the pointer is compared and never followed.
             GSkater[1] = reinterpret_cast<CPelko*>(&gTexture);
         },
         [] {
             EXPECT_EQ(GPaused.load(), 0);
             // Not zero: a reset that merely wiped the state would fail here.
             EXPECT_EQ(TimeScale, 256);
             EXPECT_EQ(CurrentWaterLevel, kNoWater);
             EXPECT_EQ(GGame, GAME_CAREER);
             EXPECT_EQ(GSkater[1], nullptr);
         }},
        {"debug", [] { DEBUG_SetAssertSite("file.cpp", 12); },
         [] {
             EXPECT_STREQ(AssertFile, "");
             EXPECT_EQ(AssertLine, 0);
         }},
        {"sysexit", [] { Sys_SetExitHook([](int) {}); }, [] { EXPECT_FALSE(Sys_SetExitHook(nullptr)); }},
        {"standin", [] { StandIn_SetRecorder(&gNotes); },
         [] {
             // Emptied first, so that a note found afterwards can only come from the call below
             // reaching a recorder that should be gone.
             gNotes.clear();
             StandIn_Note("NOTHING_RECORDS_THIS");
             EXPECT_TRUE(gNotes.empty());
         }},
        {"gte",
         [] {
             _gte_reg_screen = 512;
             _gte_reg_rotm.m[0][0] = 4096;
         },
         [] {
             EXPECT_EQ(_gte_reg_screen, 0);
             EXPECT_EQ(_gte_reg_rotm.m[0][0], 0);
         }},
        {"prim",
         [] {
             PolyBufferNext = gBlockA;
             PolyBufferEnd = gBlockA + sizeof gBlockA;
             // The number 1 shows that no block was registered before this row either. If the
             // reset left gBlockA in the table, gBlockB could not get 1 below.
             ASSERT_EQ(Prim_RegisterBlock(gBlockA, sizeof gBlockA), 1);
         },
         [] {
             EXPECT_EQ(PolyBufferNext, nullptr);
             EXPECT_EQ(PolyBufferEnd, nullptr);
             // No block registered: the first one takes the first number again.
             EXPECT_EQ(Prim_RegisterBlock(gBlockB, sizeof gBlockB), 1);
         }},
        {"texref",
         [] {
             gTexture = Texture{};
             ASSERT_NE(Texture_Ref(&gTexture), 0u);
         },
         [] {
             EXPECT_EQ(Texture_FromRef(gTexture.TableRef), nullptr);
             Texture other{};
             // The first reference is handed out again only if the table was emptied. The entry is
             // dropped before `other` leaves the stack.
             EXPECT_EQ(Texture_Ref(&other), 1u);
             Texture_DropRef(&other);
         }},
        {"pathmap", [] { std::strcpy(CurrentPath, "/somewhere"); }, [] { EXPECT_STREQ(CurrentPath, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // A failed ASSERT in here returns from the lambda only, so the reset and the check still
        // run, and the trace names the module.
        c.leave();
        ResetAllForTest();
        c.atStart();
        // The checks change state themselves, for example by registering gBlockB, so a second
        // reset lets the next row begin from the start values.
        ResetAllForTest();
    }
}

// Compares addresses, not values. If a name were a separate copy, resetting the module's state
// would leave the variable the game reads untouched.
TEST_F(RuntimeResets, TheGlobalsAreTheFieldsOfTheirState)
{
    EXPECT_EQ(&TimeScale, &gGlobals.TimeScale);
    EXPECT_EQ(&GPaused, &gGlobals.GPaused);
    EXPECT_EQ(&GSkater[0], &gGlobals.GSkater[0]);
    EXPECT_EQ(&_gte_reg_tr, &gGte._gte_reg_tr);
    EXPECT_EQ(&PolyBufferNext, &gPrim.PolyBufferNext);
    EXPECT_EQ(&CurrentPath[0], &gPathMap.CurrentPath[0]);
    EXPECT_EQ(&AssertLine, &gDebug.AssertLine);
}

} // namespace
