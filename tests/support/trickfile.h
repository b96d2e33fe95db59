// Trick files ("tricks.bin") from code: an assembler for trick scripts that
// knows every opcode's operands, and a writer that lays out the header, the
// key-table directory, the key tables, the grind and bail lists, the two
// run-time tables and the scripts. Labels name script positions; the writer
// resolves them to file offsets. Every offset, count and length can be made
// to lie by poking the bytes afterwards (Layout says where things are).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "support/bytes.h"
#include "world/skater/trick.h"
#include "world/skater/trickscript.h"

namespace fixture {

// A file offset: a label's, plus add.
struct At {
    std::string label;
    int add = 0;
};
// An operand: a number, a label's offset or a string (written with its zero).
using TrickOperand = std::variant<int, At, std::string>;

// Scripts: s.label("kick").op(TRICK_ANIM, {40}).op(TRICK_EXIT).
class TrickAsm {
public:
    TrickAsm& label(const std::string& name);
    // Operands in order; their sizes come from the opcode (a byte, a word, a
    // string). TRICK_RANDOMGOTO takes n and then the targets as given.
    TrickAsm& op(int opcode, std::vector<TrickOperand> operands = {});
    // Bytes as they are (undefined opcodes, a cut-off command).
    TrickAsm& raw(const Bytes& bytes);

    struct Item {
        enum Kind { Label, Byte, Word, Text, Raw } kind;
        TrickOperand value;
    };
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

// One key-table entry: buttons in press order, the script's label, flags.
struct TrickKey {
    std::vector<int> buttons;
    TrickOperand script;
    int flags = 0;
};

struct TrickLayout {
    int directory = 0, grinds = 0, bails = 0, table1 = 0, table2 = 0;
    std::map<int, int> keyTables; // skater id -> offset of its table
    std::map<std::string, int> labels;
};

class TrickFile {
public:
    // The skater ids without a table of their own share an empty one.
    void keys(int skater, std::vector<TrickKey> entries) { keys_[skater] = std::move(entries); }
    void scripts(const TrickAsm& s) { scripts_.push_back(s); }
    // Grind list entries not set point at the "grind" label; bail types up to
    // the highest set, when not set, at bail type 0's script.
    void grind(int index, const std::string& label) { grinds_[index] = label; }
    void bail(int type, const std::string& label) { bails_[type] = label; }

    Bytes bytes() const;
    TrickLayout layout() const;

private:
    Bytes build(TrickLayout* out) const;
    std::map<int, std::vector<TrickKey>> keys_;
    std::vector<TrickAsm> scripts_;
    std::map<int, std::string> grinds_;
    std::map<int, std::string> bails_;
};

// Button numbers of trick input.
enum : int {
    kTrickUp = 1,
    kTrickDown,
    kTrickLeft,
    kTrickRight,
    kTrickUpLeft,
    kTrickUpRight,
    kTrickDownLeft,
    kTrickDownRight,
    kTrickCircle,
    kTrickSquare,
    kTrickCross,
    kTrickTriangle,
    kTrickL2 = 14,
    kTrickR2 = 16
};

// The standard fixture file: bails of types 0, 1, 2, 3, 6 and 17 ending in
// TRICK_BAILDONE, a grind script for every grind trick, and for skater 0 a
// 100-point kick trick on Left and Square ("kick"), a grab on Up and Circle
// ("grab"), a lip trick on Up and Triangle ("lip"), a manual on Up, Down
// ("manual", TRICK_MANUAL 1) and a special on Right, Left, Circle
// ("special"); table 14 lists them all.
TrickFile StandardTrickFile();
// Animations the standard file's scripts start, by label.
constexpr int kFixtureKickAnim = 150;
constexpr int kFixtureGrabAnim = 151;
constexpr int kFixtureBailAnim = 46;
constexpr int kFixtureKickPoints = 100;
// The points of the grind script every grind key starts ("50-50").
constexpr int kFixtureGrindPoints = 100;

// Scripts that tell the test they started: each plays sound mark + its
// number, then waits for ever. Bail types 0 to 31 ("bail0" ...), and the
// manuals "manual1" and "manual2" (number kMarkerManual), which set mManual.
constexpr int kMarkerManual = 9;
TrickFile MarkerTrickFile(int mark);

// Little-endian word at an offset of an image (for lies).
void Poke16(Bytes& b, int offset, int value);
int Peek16(const Bytes& b, int offset);

} // namespace fixture
