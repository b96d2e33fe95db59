/*
 * Writes trigger file images made of typed nodes, together with the scripts and command lists
 * inside them. The add functions store a type word and a closure that writes the rest, because
 * padding depends on how long the whole image is at that point. build() then writes the header and
 * an empty offset table, runs the closures in the chosen byte order, and fills the table in from
 * where the nodes landed. The wrong values a test asks for are applied during that build, so the
 * stored nodes stay as they were added.
 */
#include "support/trigfile.h"

#include <algorithm>

namespace fixture {

namespace {

void pad2(Bytes& b)
{
    if (b.size() % 2 != 0)
        put8(b, 0);
}

void putLinks(Bytes& b, const std::vector<uint16_t>& links)
{
    put16(b, uint16_t(links.size()));
    for (uint16_t l : links)
        put16(b, l);
}

void putPosition(Bytes& b, const Position& p)
{
    put32(b, uint32_t(p.x));
    put32(b, uint32_t(p.y));
    put32(b, uint32_t(p.z));
}

void putAngles(Bytes& b, const Angles& a)
{
    put16(b, uint16_t(a.x));
    put16(b, uint16_t(a.y));
    put16(b, uint16_t(a.z));
}

} // namespace

Script::Script(std::initializer_list<int> words)
{
    for (int w : words)
        *this << w;
}

Script& Script::operator<<(int word)
{
    // Cut to 16 bits, so -1 is stored as 0xFFFF; larger values need a Long.
    items_.push_back({Item::Word, uint32_t(uint16_t(word)), {}});
    return *this;
}

Script& Script::operator<<(const Str& s)
{
    items_.push_back({Item::String, 0, s.text});
    return *this;
}

Script& Script::operator<<(const Long& l)
{
    items_.push_back({Item::Long32, l.value, {}});
    return *this;
}

Script& Script::operator<<(const Box& b)
{
    Item it{Item::BoxItem, 0, {}};
    it.box = b;
    items_.push_back(it);
    return *this;
}

void Script::emit(Bytes& file) const
{
    for (const Item& it : items_) {
        switch (it.kind) {
        case Item::Word: put16(file, uint16_t(it.value)); break;
        case Item::String:
            // From an even offset, "ab" takes 4 bytes: two letters, the zero and one byte of
            // padding.
            file += it.text;
            put8(file, 0);
            pad2(file);
            break;
        case Item::Long32:
            pad4(file);
            put32(file, it.value);
            break;
        case Item::BoxItem:
            pad4(file);
            putPosition(file, it.box.min);
            putPosition(file, it.box.max);
            break;
        }
    }
}

int TrigFile::push(uint16_t type, std::function<void(Bytes&)> body)
{
    // The pending skip goes to this node alone. The index returned is the number that setOffset,
    // placeAt and byteOrder use.
    nodes_.push_back({type, std::move(body), skip_});
    skip_ = 0;
    return int(nodes_.size()) - 1;
}

Bytes TrigFile::scriptObjectData(const Script& script, Position pos, Angles ang)
{
    // Script operands align by the size of this separate buffer, which holds only if the result
    // lands on a 4-byte boundary. The script starts at 12 + 6 = 18, so a leading Long gets 2 bytes
    // of padding and lies at 20.
    Bytes b;
    putPosition(b, pos);
    putAngles(b, ang);
    script.emit(b);
    return b;
}

int TrigFile::addScriptObject(const Script& script, std::vector<uint16_t> links, Position pos, Angles ang)
{
    // Captures by value, as the closure runs after the arguments are gone and again on each build.
    return push(1, [=](Bytes& f) {
        put16(f, 203);
        put16(f, 0);
        putLinks(f, links);
        put8(f, 255); // an empty flag list
        pad4(f);
        putPosition(f, pos);
        putAngles(f, ang);
        script.emit(f);
    });
}

int TrigFile::addScriptPoint(const Script& script, std::vector<uint16_t> links, Position pos, Angles ang)
{
    return push(1000, [=](Bytes& f) {
        putLinks(f, links);
        pad4(f);
        putPosition(f, pos);
        putAngles(f, ang);
        script.emit(f);
    });
}

int TrigFile::addNode(uint16_t type, std::vector<uint16_t> links, Position pos)
{
    return push(type, [=](Bytes& f) {
        putLinks(f, links);
        pad4(f);
        putPosition(f, pos);
    });
}

int TrigFile::addRail(std::vector<uint16_t> links, Position pos, uint16_t flags, uint16_t type)
{
    return push(type, [=](Bytes& f) {
        putLinks(f, links);
        pad4(f);
        putPosition(f, pos);
        for (int i = 0; i < 3; i++)
            put16(f, 0);
        put16(f, flags);
    });
}

int TrigFile::addRaw(uint16_t type, const Bytes& body)
{
    return push(type, [=](Bytes& f) { f += body; });
}

int TrigFile::addObjectPoint(uint16_t type, int16_t objectType, std::vector<uint16_t> links, std::vector<uint8_t> flags,
                             const Bytes& data)
{
    return push(type, [=](Bytes& f) {
        put16(f, uint16_t(objectType));
        put16(f, 0);
        putLinks(f, links);
        for (uint8_t b : flags)
            put8(f, b);
        put8(f, 255);
        pad4(f);
        // The data was written as if from a 4-byte boundary, which this is.
        f += data;
    });
}

int TrigFile::addCrate(uint16_t type, uint32_t checksum, std::vector<uint16_t> links)
{
    return push(type, [=](Bytes& f) {
        putLinks(f, links);
        pad4(f);
        put32(f, checksum);
    });
}

int TrigFile::addAutoexec(const Script& commands, uint16_t type)
{
    return push(type, [=](Bytes& f) {
        pad2(f);
        commands.emit(f);
    });
}

int TrigFile::addPowerUp(int16_t pickUpType, Position pos, uint16_t atStart, uint16_t ground, uint16_t life,
                         std::vector<uint16_t> links)
{
    return push(5, [=](Bytes& f) {
        put16(f, uint16_t(pickUpType));
        putLinks(f, links);
        pad4(f);
        putPosition(f, pos);
        put16(f, atStart);
        put16(f, ground);
        put16(f, life);
    });
}

TrigFile::PickUpNodes TrigFile::addPickUps(Position first, int32_t step)
{
    PickUpNodes nodes;
    Position at = first;
    const auto add = [&](int16_t type) {
        const int node = addPowerUp(type, at, 1, 1, 0xFFFF);
        // The step comes after each node, so the eleven pick-ups start at first.x and the tape,
        // the last, lies at first.x + 10 * step.
        at.x += step;
        return node;
    };
    for (int16_t type : {24, 25, 26})
        nodes.cash.push_back(add(type));
    for (int k = 0; k < 2; k++)
        nodes.goal.push_back(add(33));
    for (int16_t type : {5, 4, 6, 15, 10})
        nodes.letters.push_back(add(type));
    nodes.tape = add(16);
    return nodes;
}

int TrigFile::addCommandPoint(uint32_t id, const Script& commands, std::vector<uint16_t> links)
{
    return push(6, [=](Bytes& f) {
        putLinks(f, links);
        pad4(f);
        put32(f, id);
        pad2(f);
        commands.emit(f);
    });
}

int TrigFile::addRestart(const std::string& name, Position pos, Angles ang, const Script& commands,
                         std::vector<uint16_t> links)
{
    return push(8, [=](Bytes& f) {
        putLinks(f, links);
        pad4(f);
        putPosition(f, pos);
        putAngles(f, ang);
        // The name follows 18 bytes of position and angles; "P1" and its zero end at 21, so a
        // padding byte puts the commands at 22, counted from the position.
        f += name;
        put8(f, 0);
        pad2(f);
        commands.emit(f);
    });
}

int TrigFile::addProximity(uint16_t type, Position pos, std::vector<uint16_t> words, std::vector<uint8_t> bytes)
{
    return push(type, [=](Bytes& f) {
        pad4(f);
        putPosition(f, pos);
        // Missing values become 0 and surplus ones are dropped, so the node keeps its 4 + 6 words.
        for (size_t i = 0; i < 4; ++i)
            put16(f, i < words.size() ? words[i] : 0);
        for (size_t i = 0; i < 6; ++i)
            put16(f, i < bytes.size() ? bytes[i] : 0);
    });
}

void TrigFile::appendToLast(const Bytes& extra)
{
    if (nodes_.empty())
        return;
    // The old writer is wrapped, so repeated calls add their bytes in call order. No padding is
    // put before them.
    auto before = nodes_.back().body;
    nodes_.back().body = [before, extra](Bytes& f) {
        before(f);
        f += extra;
    };
}

Bytes TrigFile::build(std::vector<uint32_t>* where) const
{
    const size_t total = nodes_.size() + (terminator_ ? 1 : 0);
    Bytes file;
    put32(file, magic_);
    put16(file, version_);
    put16(file, word6_);
    // setCount changes just this word; the offset table below is still sized by the real total.
    put16(file, uint16_t(count_ >= 0 ? count_ : int(total)));
    put16(file, 0);
    file.append(4 * total, '\0');
    std::vector<uint32_t> at(total, 0);

    // Indexes out of range and repeats are dropped. With three nodes and a terminator (index 3),
    // byteOrder({2, 0, 2, 9}) gives 2, 0, 1, 3.
    std::vector<int> order;
    for (int i : order_)
        if (i >= 0 && size_t(i) < total && std::find(order.begin(), order.end(), i) == order.end())
            order.push_back(i);
    for (size_t i = 0; i < total; ++i)
        if (std::find(order.begin(), order.end(), int(i)) == order.end())
            order.push_back(int(i));

    for (int i : order) {
        const bool isTerminator = size_t(i) == nodes_.size();
        // Zeros can only move a node forward, and a pending skip is added after them.
        for (const auto& [node, offset] : places_)
            if (node == i && offset > file.size())
                file.append(offset - file.size(), '\0');
        if (isTerminator) {
            at[size_t(i)] = uint32_t(file.size());
            put16(file, 255);
            continue;
        }
        const Node& n = nodes_[size_t(i)];
        file.append(size_t(n.skipBefore), '\0');
        at[size_t(i)] = uint32_t(file.size());
        put16(file, n.type);
        n.body(file);
    }
    // The true starts stay in at for the caller, while the table takes the offset set last for a
    // node. Entries begin at byte 12, after the 4-byte magic and four words, low byte first.
    for (size_t i = 0; i < total; ++i) {
        uint32_t offset = at[i];
        for (const auto& [node, lie] : offsets_)
            if (size_t(node) == i)
                offset = lie;
        for (int b = 0; b < 4; ++b)
            file[12 + 4 * i + size_t(b)] = char(offset >> (8 * b));
    }
    if (where)
        *where = at;
    return file;
}

Bytes TrigFile::bytes() const { return build(nullptr); }

std::vector<uint32_t> TrigFile::offsets() const
{
    std::vector<uint32_t> at;
    build(&at);
    return at;
}

} // namespace fixture
