#include "support/trigfile.h"

namespace fixture {

Script::Script(std::initializer_list<int> words)
{
    for (int w : words)
        *this << w;
}

Script& Script::operator<<(int word)
{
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

void Script::emit(Bytes& file) const
{
    for (const Item& it : items_) {
        switch (it.kind) {
        case Item::Word: put16(file, uint16_t(it.value)); break;
        case Item::String:
            file += it.text;
            put8(file, 0);
            if ((it.text.size() + 1) % 2 != 0)
                put8(file, 0);
            break;
        case Item::Long32:
            pad4(file);
            put32(file, it.value);
            break;
        }
    }
}

int TrigFile::addScriptObject(const Script& script, std::vector<uint16_t> links, Position pos, Angles ang)
{
    nodes_.push_back({1, 0, std::move(links), pos, ang, script, {}, skip_});
    skip_ = 0;
    return int(nodes_.size()) - 1;
}

int TrigFile::addScriptPoint(const Script& script, std::vector<uint16_t> links, Position pos, Angles ang)
{
    nodes_.push_back({1000, 1, std::move(links), pos, ang, script, {}, skip_});
    skip_ = 0;
    return int(nodes_.size()) - 1;
}

int TrigFile::addNode(uint16_t type, std::vector<uint16_t> links, Position pos)
{
    nodes_.push_back({type, 2, std::move(links), pos, {}, {}, {}, skip_});
    skip_ = 0;
    return int(nodes_.size()) - 1;
}

int TrigFile::addRaw(uint16_t type, const Bytes& body)
{
    nodes_.push_back({type, 3, {}, {}, {}, {}, body, skip_});
    skip_ = 0;
    return int(nodes_.size()) - 1;
}

Bytes TrigFile::bytes() const
{
    const size_t count = nodes_.size() + 1;
    Bytes file;
    put32(file, 0x4752545Fu);
    put16(file, 2);
    put16(file, 0);
    put16(file, uint16_t(count));
    put16(file, 0);
    file.append(4 * count, '\0');
    auto setOffset = [&file](size_t i, size_t offset) {
        for (int b = 0; b < 4; ++b)
            file[12 + 4 * i + b] = char(offset >> (8 * b));
    };
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        file.append(size_t(n.skipBefore), '\0');
        setOffset(i, file.size());
        put16(file, n.type);
        if (n.kind == 3) {
            file += n.raw;
            continue;
        }
        if (n.kind == 0) {
            put16(file, 203);
            put16(file, 0);
        }
        put16(file, uint16_t(n.links.size()));
        for (uint16_t l : n.links)
            put16(file, l);
        if (n.kind == 0)
            put8(file, 255); // an empty flag list
        pad4(file);
        put32(file, uint32_t(n.pos.x));
        put32(file, uint32_t(n.pos.y));
        put32(file, uint32_t(n.pos.z));
        if (n.kind == 2)
            continue;
        put16(file, uint16_t(n.ang.x));
        put16(file, uint16_t(n.ang.y));
        put16(file, uint16_t(n.ang.z));
        n.script.emit(file);
    }
    pad4(file);
    setOffset(nodes_.size(), file.size());
    put16(file, 255);
    return file;
}

} // namespace fixture
