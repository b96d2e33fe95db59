// The session layer's own packets (discovery query and answer, hello,
// welcome): a packet is read only at its exact size and tag, its names come
// out terminated within their fields, and what is read writes back to a
// packet that reads the same.
#include <cstdint>
#include <cstring>

#include "platform/net.h"
#include "support.h"

namespace {

template <class T, class Read, class Write>
void roundTrip(const uint8_t* data, size_t size, Read read, Write write, size_t expected)
{
    T value;
    if (!read(data, size, &value))
        return;
    FUZZ_CHECK(size == expected, "a packet of %zu bytes taken for %zu", size, expected);
    const std::vector<uint8_t> again = write(value);
    FUZZ_CHECK(again.size() == expected, "written back as %zu bytes", again.size());
    T back;
    FUZZ_CHECK(read(again.data(), again.size(), &back), "what was written does not read");
    FUZZ_CHECK(std::memcmp(write(back).data(), again.data(), again.size()) == 0, "no round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    roundTrip<plat::NetQuery>(data, size, plat::NetReadQuery, plat::NetWriteQuery, plat::kNetQuerySize);
    roundTrip<plat::NetAnswer>(data, size, plat::NetReadAnswer, plat::NetWriteAnswer, plat::kNetAnswerSize);
    roundTrip<plat::NetHello>(data, size, plat::NetReadHello, plat::NetWriteHello, plat::kNetHelloSize);
    roundTrip<plat::NetWelcome>(data, size, plat::NetReadWelcome, plat::NetWriteWelcome, plat::kNetWelcomeSize);
    plat::NetHello h;
    if (plat::NetReadHello(data, size, &h))
        FUZZ_CHECK(std::strlen(h.name) < sizeof h.name, "a name past its field");
    plat::NetAnswer a;
    if (plat::NetReadAnswer(data, size, &a))
        FUZZ_CHECK(std::strlen(a.name) < sizeof a.name, "a session name past its field");
    return 0;
}
