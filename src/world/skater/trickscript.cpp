#include "world/skater/trickscript.h"

#include <cstring>

#include "runtime/debug.h"
#include "world/skater/trick.h"

namespace {

// Bytes of each command, opcode included; 0 for the undefined ones and for
// the two of variable length (the name and the random jump).
constexpr int CommandLength(int op)
{
    switch (op) {
    case 2:
    case 3:
    case 7:
    case 12:
    case 19:
    case 20:
    case 22:
    case 26:
    case 28:
    case 30:
    case 32:
    case 34:
    case 44:
    case 48:
    case 49:
    case 50:
    case 51:
    case 53:
    case 59:
    case 60:
    case 62:
    case 70:
    case 74:
    case 77:
    case 86:
    case 87: return 1;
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
    case 0:
    case 4:
    case 5:
    case 6:
    case 8:
    case TRICK_SET_NAME:
    case TRICK_RANDOMGOTO: return 0;
    default: return op >= 1 && op <= 87 ? 3 : 0;
    }
}

// The byte at p, or 0 outside the loaded file (for the error report).
int ByteNear(const char* p) { return Trick_Inside(p, 1) ? int(int8_t(*p)) : 0; }

} // namespace

int TrickScript_ReadByte(const char** p)
{
    const int v = uint8_t(**p);
    *p += 1;
    return v;
}

int TrickScript_ReadShort(const char** p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(*p);
    *p += 2;
    return int16_t(uint16_t(b[0] | b[1] << 8));
}

const char* TrickScript_SkipCommand(const char* p)
{
    // Inside the loaded file a command never reaches past its end: a scan
    // over a broken script stops there.
    const bool inFile = Trick_Inside(p, 1);
    const char* end = inFile ? GTricks + gTrick.GTricksSize : nullptr;
    const int op = int(int8_t(*p));
    int length = CommandLength(op);
    if (op == TRICK_SET_NAME) {
        const char* s = p + 1;
        if (inFile) {
            const void* zero = std::memchr(s, 0, size_t(end - s));
            return zero ? static_cast<const char*>(zero) + 1 : end;
        }
        return s + std::strlen(s) + 1;
    }
    if (op == TRICK_RANDOMGOTO) {
        if (inFile && !Trick_Inside(p, 3))
            return end;
        const char* q = p + 1;
        const int n = TrickScript_ReadShort(&q);
        length = 3 + 2 * (n > 0 ? n : 0);
    } else if (length == 0) {
        DEBUG_printf("Script Error %d\n", op);
        ASSERT_HERE(false, "Undefined Script command or script parse error\n%d %d %d %d >%d< %d %d %d\n",
                    ByteNear(p - 4), ByteNear(p - 3), ByteNear(p - 2), ByteNear(p - 1), op, ByteNear(p + 1),
                    ByteNear(p + 2), ByteNear(p + 3));
        length = 1;
    }
    if (inFile && end - p < length)
        return end;
    return p + length;
}
