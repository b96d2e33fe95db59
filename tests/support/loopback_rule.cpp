// Every test program, and every game a test starts, keeps its packets on this
// machine: the program starts with the loopback rule on (sessions bind to
// 127.0.0.1, nothing goes outside 127.0.0.0/8), session queries aimed at
// 127.0.0.1 and hosts on any free game port. The games a test starts inherit
// the environment. A send the rule refuses fails the running test.
// Linked into each test program itself, not taken from the support library,
// so that no program can leave it out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/net.h"

namespace {

void failTheRunningTest(const std::string& what)
{
    ADD_FAILURE() << "A network test tried to send off this machine: " << what;
}

struct LoopbackRule {
    LoopbackRule()
    {
        setenv("CORVEL_NET_LOOPBACK_ONLY", "1", 1);
        setenv("CORVEL_NET_DISCOVERY", "127.0.0.1", 1);
        setenv("CORVEL_NET_GAME_PORT", "0", 1);
        plat::NetSetRefusalReporter(failTheRunningTest);
    }
};
const LoopbackRule gLoopbackRule;

} // namespace
