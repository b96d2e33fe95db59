// The resets of every module that holds mutable state. A module registers the
// function that puts its state back as at program start, from its own source
// file (CORVEL_RESET), so a module linked into a program is reset in it and
// one that is not has nothing to reset. Tests run them all before each test
// (tests/support/reset.h), and a house test fails on a module with mutable
// state that registers none.
#pragma once

#include <atomic>
#include <memory>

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

// An atomic field of a module's state that the state's assignment from {}
// stores: the value is written atomically, so another thread may read it while
// the resets run (the timer thread reads the pause flags).
template <class T>
struct AssignableAtomic : std::atomic<T> {
    constexpr AssignableAtomic(T value = T()) noexcept : std::atomic<T>(value) {}
    AssignableAtomic(const AssignableAtomic& other) noexcept : std::atomic<T>(other.load()) {}
    AssignableAtomic& operator=(const AssignableAtomic& other) noexcept
    {
        this->store(other.load());
        return *this;
    }
    using std::atomic<T>::operator=;
};

// Puts a state whose members cannot be assigned (mutexes, threads) back to its
// defaults by making it again where it lies. Whatever thread uses it must have
// stopped first.
template <class T>
void RemakeInPlace(T& state)
{
    std::destroy_at(&state);
    std::construct_at(&state);
}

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
