/*
 * Assembles trick scripts and writes them into a complete trick file image in memory. TrickAsm
 * turns commands into items whose widths are settled by the opcode, while label references stay
 * symbolic. TrickFile::build then lays everything out twice, so that the key, grind and bail lists
 * written ahead of the scripts can still hold script offsets. bytes() and layout() each run that
 * build afresh, so the offsets from one describe the image from the other as long as nothing is
 * added between the calls.
 */
#include "support/trickfile.h"

#include <stdexcept>

namespace fixture {

namespace {

// Operand kinds of each opcode: b byte, s word (frames and offsets too),
// t string; "r" marks the random jump's n and targets.
const char* Operands(int op)
{
    switch (op) {
    case TRICK_SET_NAME: return "t";
    case TRICK_VELOCITY:
    case TRICK_ROTATE:
    case TRICK_PLAYSFX3:
    case TRICK_VIBRATE: return "sss";
    case TRICK_TWEAK:
    case TRICK_PLAYSFX2:
    case TRICK_IFSPEEDGT:
    case TRICK_IFFRAME: return "ss";
    case TRICK_IFPHYSICSSTATE: return "bs";
    case TRICK_LIPSND: return "ssss";
    case TRICK_MANUAL:
    case TRICK_NOLLIEFLAG: return "b";
    case TRICK_RANDOMGOTO: return "r";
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
    case 87: return "";
    // An opcode without a case above is taken to have one word operand, so a new opcode with other
    // operands needs its own case.
    default: return "s";
    }
}

int Resolve(const TrickOperand& v, const std::map<std::string, int>& labels)
{
    if (const int* n = std::get_if<int>(&v))
        return *n;
    if (const At* a = std::get_if<At>(&v)) {
        auto it = labels.find(a->label);
        if (it == labels.end())
            throw std::runtime_error("no label " + a->label);
        // With "kick" placed at 300, At{"kick", 2} gives 302, which lets a script point inside or
        // past a command.
        return it->second + a->add;
    }
    throw std::runtime_error("a string where a number goes");
}

} // namespace

TrickAsm& TrickAsm::label(const std::string& name)
{
    items_.push_back({Item::Label, name});
    return *this;
}

TrickAsm& TrickAsm::op(int opcode, std::vector<TrickOperand> operands)
{
    items_.push_back({Item::Byte, opcode});
    const std::string kinds = Operands(opcode);
    if (kinds == "r") {
        for (const TrickOperand& v : operands)
            items_.push_back({Item::Word, v});
        return *this;
    }
    for (size_t i = 0; i < operands.size(); i++) {
        // Operands beyond those the opcode takes are written as words, and missing ones are left
        // out, so a command can be made too long or too short. Nothing is padded:
        // TRICK_IFPHYSICSSTATE with two operands takes 1 + 1 + 2 = 4 bytes.
        const char k = i < kinds.size() ? kinds[i] : 's';
        items_.push_back({k == 'b' ? Item::Byte : k == 't' ? Item::Text : Item::Word, operands[i]});
    }
    return *this;
}

TrickAsm& TrickAsm::raw(const Bytes& bytes)
{
    items_.push_back({Item::Raw, bytes});
    return *this;
}

Bytes TrickFile::build(TrickLayout* out) const
{
    // Two passes: the first places labels, the second writes with them known.
    TrickLayout lay;
    Bytes b;
    for (int pass = 0; pass < 2; pass++) {
        // Clearing before resizing makes the header and directory zero again, so nothing of the
        // first pass remains in the image; only lay carries over.
        b.clear();
        b.resize(kTrickHeaderSize);
        lay.directory = int(b.size());
        b.resize(b.size() + 2 * kTrickDirectorySize);
        // A lone zero count is an empty key table; every directory slot points at it first, and
        // skaters with entries overwrite theirs below.
        const int empty = int(b.size());
        put16(b, 0);
        for (int s = 0; s < kTrickDirectorySize; s++)
            Poke16(b, lay.directory + 2 * s, empty);
        for (const auto& [skater, entries] : keys_) {
            lay.keyTables[skater] = int(b.size());
            // An id outside the directory still gets its table written and recorded in the layout,
            // but no slot refers to it.
            if (skater >= 0 && skater < kTrickDirectorySize)
                Poke16(b, lay.directory + 2 * skater, int(b.size()));
            for (const TrickKey& k : entries) {
                put16(b, uint16_t(k.buttons.size()));
                for (int button : k.buttons)
                    put16(b, uint16_t(button));
                // The first pass writes a zero of the same width, as both passes must produce
                // equal lengths for the label offsets to hold. An unknown label therefore throws
                // in the second pass.
                put16(b, uint16_t(pass ? Resolve(k.script, lay.labels) : 0));
                put16(b, uint16_t(k.flags));
            }
            // A zero button count ends the table.
            put16(b, 0);
        }
        lay.grinds = int(b.size());
        for (int g = 0; g < kGrindTricks; g++) {
            // Unlike the bail list, a label that no script defines gives 0 here instead of
            // throwing.
            auto it = grinds_.find(g);
            const std::string label = it == grinds_.end() ? "grind" : it->second;
            // A file without grind scripts points them at its start.
            put16(b, uint16_t(pass && lay.labels.count(label) ? Resolve(At{label}, lay.labels) : 0));
        }
        lay.bails = int(b.size());
        // The list runs from 0 to the highest type set: with types 0, 1, 2, 3, 6 and 17 it has 18
        // words, and type 4 takes the script of type 0. With no type 0 the gaps hold 0.
        const int bailCount = bails_.empty() ? 1 : bails_.rbegin()->first + 1;
        for (int t = 0; t < bailCount; t++) {
            auto it = bails_.find(t);
            if (it == bails_.end())
                it = bails_.find(0);
            put16(b, uint16_t(pass && it != bails_.end() ? Resolve(At{it->second}, lay.labels) : 0));
        }
        lay.table1 = int(b.size());
        b.resize(b.size() + 2 * kTrickTableWords);
        lay.table2 = int(b.size());
        b.resize(b.size() + 2 * kTrickTableWords);
        for (const TrickAsm& s : scripts_) {
            for (const TrickAsm::Item& it : s.items()) {
                switch (it.kind) {
                case TrickAsm::Item::Label: lay.labels[std::get<std::string>(it.value)] = int(b.size()); break;
                case TrickAsm::Item::Byte: put8(b, uint8_t(pass ? Resolve(it.value, lay.labels) : 0)); break;
                case TrickAsm::Item::Word: put16(b, uint16_t(pass ? Resolve(it.value, lay.labels) : 0)); break;
                case TrickAsm::Item::Text:
                    b += std::get<std::string>(it.value);
                    put8(b, 0);
                    break;
                case TrickAsm::Item::Raw: b += std::get<std::string>(it.value); break;
                }
            }
        }
        Poke16(b, 0, lay.directory);
        Poke16(b, 2, lay.grinds);
        Poke16(b, 4, lay.bails);
        Poke16(b, 6, lay.table1);
        Poke16(b, 8, lay.table2);
    }
    if (out)
        *out = lay;
    return b;
}

Bytes TrickFile::bytes() const { return build(nullptr); }

TrickLayout TrickFile::layout() const
{
    TrickLayout lay;
    build(&lay);
    return lay;
}

void Poke16(Bytes& b, int offset, int value)
{
    b[size_t(offset)] = char(value & 0xFF);
    b[size_t(offset) + 1] = char((value >> 8) & 0xFF);
}

int Peek16(const Bytes& b, int offset)
{
    // The unsigned casts stop a high byte from spreading its sign, and the outer one makes the
    // result signed: FE FF reads as -2.
    return int16_t(uint16_t(uint8_t(b[size_t(offset)]) | uint8_t(b[size_t(offset) + 1]) << 8));
}

TrickFile StandardTrickFile()
{
    TrickFile f;
    TrickAsm s;
    // Bails: the fall animation to its end, then the bail ends.
    for (int type : {0, 1, 2, 3, 6, 17}) {
        s.label("bail" + std::to_string(type))
            .op(TRICK_ANIM, {kFixtureBailAnim})
            .op(TRICK_PLAY_FORWARDS)
            .op(TRICK_WAIT_FRAME, {kTrickFrameRangeEnd})
            .op(TRICK_BAILDONE)
            .op(TRICK_EXIT);
        f.bail(type, "bail" + std::to_string(type));
    }
    s.label("grind")
        .op(TRICK_SET_NAME, {std::string("50-50")})
        .op(TRICK_SET_SCORE, {kFixtureGrindPoints})
        .op(TRICK_DISPLAY)
        .op(TRICK_WAITRAIL)
        .op(TRICK_EXIT);
    s.label("kick")
        .op(TRICK_SET_NAME, {std::string("Kickflip")})
        .op(TRICK_COST, {250})
        .op(TRICK_SET_SCORE, {kFixtureKickPoints})
        .op(TRICK_ANIM, {kFixtureKickAnim})
        .op(TRICK_PLAY_FORWARDS)
        .op(TRICK_DISPLAY)
        .op(TRICK_WAIT_FRAME, {kTrickFrameRangeEnd})
        .op(TRICK_EXIT);
    s.label("grab")
        .op(TRICK_SET_NAME, {std::string("Melon")})
        .op(TRICK_SET_SCORE, {200})
        .op(TRICK_ANIM, {kFixtureGrabAnim})
        .op(TRICK_PLAY_FORWARDS)
        .op(TRICK_DISPLAY)
        .op(TRICK_EXTEND_TO, {-1})
        .op(TRICK_EXIT);
    s.label("lip")
        .op(TRICK_SET_NAME, {std::string("Rock To Fakie")})
        .op(TRICK_SET_SCORE, {300})
        .op(TRICK_DISPLAY)
        .op(TRICK_EXIT);
    // The goto leads back to manualHeld, so the script never runs into the commands placed after
    // it.
    s.label("manual")
        .op(TRICK_SET_NAME, {std::string("Manual")})
        .op(TRICK_MANUAL, {1})
        .op(TRICK_DISPLAY)
        .label("manualHeld")
        .op(TRICK_FRAMEDONE)
        .op(TRICK_GOTO, {At{"manualHeld"}});
    s.label("special")
        .op(TRICK_SET_NAME, {std::string("Special")})
        .op(TRICK_SET_SCORE, {1000})
        .op(TRICK_DISPLAY)
        .op(TRICK_EXIT);
    f.scripts(s);
    const std::vector<TrickKey> tricks = {
        {{kTrickLeft, kTrickSquare}, At{"kick"}, 0x14},
        {{kTrickUp, kTrickCircle}, At{"grab"}, 0x14},
        {{kTrickUp, kTrickTriangle}, At{"lip"}, 0x4032},
        {{kTrickUp, kTrickDown}, At{"manual"}, 0x2014},
        {{kTrickRight, kTrickLeft, kTrickCircle}, At{"special"}, 0x8032},
    };
    f.keys(0, tricks);
    f.keys(kAllTricksEntry, tricks);
    return f;
}

TrickFile MarkerTrickFile(int mark)
{
    TrickFile f;
    TrickAsm s;
    auto marker = [&](const std::string& name, int sound, int manual) {
        s.label(name).op(TRICK_PLAYSFX, {mark + sound});
        if (manual)
            s.op(TRICK_MANUAL, {manual});
        // The "Held" label sits after the sound so that the loop doesn't play it again. With mark
        // 100, bail 5 plays sound 105 and both manuals 109.
        s.label(name + "Held").op(TRICK_FRAMEDONE).op(TRICK_GOTO, {At{name + "Held"}});
    };
    for (int t = 0; t < 32; t++) {
        marker("bail" + std::to_string(t), t, 0);
        f.bail(t, "bail" + std::to_string(t));
    }
    marker("manual1", kMarkerManual, 1);
    marker("manual2", kMarkerManual, 2);
    // Grind slots fall back to this label, so they point at a script that exits at once.
    s.label("grind").op(TRICK_EXIT);
    f.scripts(s);
    return f;
}

} // namespace fixture
