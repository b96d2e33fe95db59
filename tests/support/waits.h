// How long a test waits for something that must happen (a message, a join, a
// list entry, another process's answer) before it calls the run hung. A
// loaded machine, or the sanitizer build, needs a small part of it; a wait
// that ends early on the event costs nothing more. It stays under ctest's
// time-out per test, so a hung wait still fails with its own message.
#pragma once

constexpr int kHangMs = 120000;
