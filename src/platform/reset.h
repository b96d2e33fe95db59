// The resets of every module that holds mutable state. A module registers the
// function that puts its state back as at program start, from its own source
// file (CORVEL_RESET), so a module linked into a program is reset in it and
// one that is not has nothing to reset. Tests run them all before each test
// (tests/support/reset.h), and a house test fails on a module with mutable
// state that registers none.
#pragma once

namespace plat {

using ResetFn = void (*)();

// Adds a reset; rank orders them, higher first: a module whose state holds
// what a lower one gives (memory, surfaces, sound buffers) lets it go before
// that module forgets it. Returns the count so far (for a static initialiser).
int RegisterReset(const char* module, int rank, ResetFn reset);

// Runs every registered reset, highest rank first; equal ranks in the order
// they registered.
void RunResets();

// The registered resets, for tests.
int ResetCount();
const char* ResetModule(int index);
int ResetRank(int index);

} // namespace plat

#define CORVEL_RESET_JOIN2(a, b) a##b
#define CORVEL_RESET_JOIN(a, b) CORVEL_RESET_JOIN2(a, b)
// Registers `fn` as the reset of `module` (a string) with its rank, from a
// static initialiser of the file it stands in.
#define CORVEL_RESET(module, rank, fn)                                                                               \
    namespace {                                                                                                      \
    [[maybe_unused]] const int CORVEL_RESET_JOIN(kResetRegistration, __LINE__) = ::plat::RegisterReset(module, rank, \
                                                                                                       fn);          \
    }
