// Trigger files from code, and a small assembler for the object scripts they
// carry, so that tests read as scripts rather than hex.
#pragma once

#include <cstdint>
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

// Script words in order: script << C_WAIT << 3 << C_END.
class Script {
public:
    Script() = default;
    Script(std::initializer_list<int> words);
    Script& operator<<(int word);
    Script& operator<<(const Str& s);
    Script& operator<<(const Long& l);
    // Appends the script to a file image; 32-bit operands align by its size.
    void emit(Bytes& file) const;
    bool empty() const { return items_.empty(); }

private:
    struct Item {
        enum Kind { Word, String, Long32 } kind;
        uint32_t value;
        std::string text;
    };
    std::vector<Item> items_;
};

struct Position {
    int32_t x = 0, y = 0, z = 0;
};
struct Angles {
    int16_t x = 0, y = 0, z = 0;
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
    // Raw node bytes after the type word, for malformed nodes.
    int addRaw(uint16_t type, const Bytes& body);
    // Odd bytes before the next node, to move it off its usual alignment.
    void skipBytes(int n) { skip_ = n; }

    Bytes bytes() const;

private:
    struct Node {
        uint16_t type;
        int kind; // 0 script object, 1 script point, 2 plain, 3 raw
        std::vector<uint16_t> links;
        Position pos;
        Angles ang;
        Script script;
        Bytes raw;
        int skipBefore;
    };
    std::vector<Node> nodes_;
    int skip_ = 0;
};

} // namespace fixture
