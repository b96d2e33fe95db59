// Trigger files from code, and a small assembler for the object scripts they
// carry, so that tests read as scripts rather than hex.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace fixture {

// An inline string operand (NUL-terminated, padded to an even length).
struct Str {
    std::string text;
};
// A 32-bit operand: aligned to 4 counting from the start of the file.
struct Long {
    uint32_t value;
};
struct Position {
    int32_t x = 0, y = 0, z = 0;
};
struct Angles {
    int16_t x = 0, y = 0, z = 0;
};
// One box of a box list: aligned to 4, then minimum and maximum corners in
// whole units.
struct Box {
    Position min, max;
};

// Script words in order: script << C_WAIT << 3 << C_END.
class Script {
public:
    Script() = default;
    Script(std::initializer_list<int> words);
    Script& operator<<(int word);
    Script& operator<<(const Str& s);
    Script& operator<<(const Long& l);
    Script& operator<<(const Box& b);
    // Appends the script to a file image; 32-bit operands align by its size.
    void emit(Bytes& file) const;
    bool empty() const { return items_.empty(); }

private:
    struct Item {
        enum Kind { Word, String, Long32, BoxItem } kind;
        uint32_t value;
        std::string text;
        Box box = {};
    };
    std::vector<Item> items_;
};

// A trigger file (version 2) of typed nodes; the terminator is added last.
class TrigFile {
public:
    // An object point (type 1) creating a script object (object type 203):
    // links, flag list, then at a 4-byte boundary position, angles and script.
    int addScriptObject(const Script& script, std::vector<uint16_t> links = {}, Position pos = {}, Angles ang = {});
    // A script point (type 1000): links, then at a 4-byte boundary position,
    // three words and the script.
    int addScriptPoint(const Script& script, std::vector<uint16_t> links = {}, Position pos = {}, Angles ang = {});
    // A node of any other type: links, then at a 4-byte boundary a position.
    int addNode(uint16_t type, std::vector<uint16_t> links = {}, Position pos = {});
    // A rail node (type 10 or 11): links, pad to 4, position, three unread
    // words, flags (bits 0-3 rail type, 4-5 player mask, 6 off, 15 chain break).
    int addRail(std::vector<uint16_t> links, Position pos, uint16_t flags = 0, uint16_t type = 10);
    // Raw node bytes after the type word, for malformed nodes.
    int addRaw(uint16_t type, const Bytes& body);
    // Odd bytes before the next node, to move it off its usual alignment.
    void skipBytes(int n) { skip_ = n; }

    // Every node type with its own layout; padding counts from the file's start.
    // OBJECTPOINT (1) or SEEDPOINT (7): object type, the unread word, links,
    // flag bytes (the ending 255 is added), pad to 4, then `data`.
    int addObjectPoint(uint16_t type, int16_t objectType, std::vector<uint16_t> links, std::vector<uint8_t> flags,
                       const Bytes& data);
    // The data of a script object: position, angles, script.
    static Bytes scriptObjectData(const Script& script, Position pos = {}, Angles ang = {});
    // CRATE (2), CRATE2 (9), TRICKOB (12), GOALOB (14): links, pad to 4, checksum.
    int addCrate(uint16_t type, uint32_t checksum, std::vector<uint16_t> links = {});
    // AUTOEXEC (4) or AUTOEXEC2P (15): the command list right after the type.
    int addAutoexec(const Script& commands, uint16_t type = 4);
    // POWERUPPOINT (5): pick-up type, links, pad to 4, position, create-at-start,
    // ground and life words.
    int addPowerUp(int16_t pickUpType, Position pos, uint16_t atStart, uint16_t ground, uint16_t life,
                   std::vector<uint16_t> links = {});
    // A level's pick-ups, all made at level start, in the air (ground word 1)
    // and never expiring, placed `step` whole units apart along x from
    // `first`: the three money subtypes (24, 25, 26), two goal pick-ups (33),
    // the five letters in word order and the tape.
    struct PickUpNodes {
        std::vector<int> cash, goal, letters;
        int tape = -1;
    };
    PickUpNodes addPickUps(Position first, int32_t step);
    // COMMANDPOINT (6): links, pad to 4, trigger id, pad to 2, command list.
    int addCommandPoint(uint32_t id, const Script& commands, std::vector<uint16_t> links = {});
    // RESTARTPOINT (8): links, pad to 4, position, angles, name, pad to 2,
    // command list.
    int addRestart(const std::string& name, Position pos = {}, Angles ang = {}, const Script& commands = {},
                   std::vector<uint16_t> links = {});
    // PROXIMITYPOINT (500) or PROXIMITYPULSEPOINT (501): pad to 4, position,
    // four words, six bytes each in the low byte of a word.
    int addProximity(uint16_t type, Position pos, std::vector<uint16_t> words, std::vector<uint8_t> bytes);
    // Bytes appended to the last node added (a rail's or camera point's own data).
    void appendToLast(const Bytes& extra);

    // Lies: the header's words, the node count, a node's offset, where a node
    // starts, the order of the nodes in the file, no terminator.
    void setHeader(uint32_t magic, uint16_t version, uint16_t word6)
    {
        magic_ = magic;
        version_ = version;
        word6_ = word6;
    }
    void setCount(uint16_t count) { count_ = count; }
    void setOffset(int node, uint32_t offset) { offsets_.push_back({node, offset}); }
    // The node starts at this offset from the file's start (zeros fill up to it;
    // an offset already passed is ignored). The terminator's index is nodeCount().
    void placeAt(int node, uint32_t offset) { places_.push_back({node, offset}); }
    // Nodes by index in the order they are written (the terminator's index
    // included); unnamed nodes follow in index order.
    void byteOrder(std::vector<int> order) { order_ = std::move(order); }
    void omitTerminator() { terminator_ = false; }
    // Nodes so far (the index the terminator gets).
    int nodeCount() const { return int(nodes_.size()); }

    Bytes bytes() const;
    // Where each node starts in bytes(), the terminator last.
    std::vector<uint32_t> offsets() const;

private:
    // A node is its type word and a writer of what follows it, which pads
    // counting from the file's start.
    struct Node {
        uint16_t type;
        std::function<void(Bytes&)> body;
        int skipBefore;
    };
    int push(uint16_t type, std::function<void(Bytes&)> body);
    Bytes build(std::vector<uint32_t>* where) const;

    std::vector<Node> nodes_;
    int skip_ = 0;
    uint32_t magic_ = 0x4752545Fu;
    uint16_t version_ = 2;
    uint16_t word6_ = 0;
    int count_ = -1;
    std::vector<std::pair<int, uint32_t>> offsets_;
    std::vector<std::pair<int, uint32_t>> places_;
    std::vector<int> order_;
    bool terminator_ = true;
};

} // namespace fixture
