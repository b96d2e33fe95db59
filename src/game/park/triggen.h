// The park's trigger node file: one small generator object per node, which
// knows the node's declared size and writes it.
#pragma once

#include <cstdint>

#include "base/cclass.h"

struct SRailPoint;

// Node generators, in the file's order through `Next`.
class CFakeNode : public CClass {
public:
    ~CFakeNode() override = default;
    // The bytes reserved for the node.
    virtual int GetSize();
    // Writes the node at `out`; the bytes written.
    virtual int Generate(uint8_t* out, const uint8_t* file);

    CFakeNode* Next = nullptr;
    int32_t DeclaredSize = 0;
    int32_t Slack = 0;
};

class CFakeRestartNode : public CFakeNode {
public:
    CFakeRestartNode(int x, int level, int z, int direction, int player);
    int Generate(uint8_t* out, const uint8_t* file) override;
    int X, Level, Z, Direction, Player;
};

class CFakeRailNode : public CFakeNode {
public:
    explicit CFakeRailNode(const SRailPoint* point);
    int Generate(uint8_t* out, const uint8_t* file) override;
    int32_t Pos[3];
    uint16_t Flags;
    int NextLink = -1;    // the next rail node, -1 none
    int TrickObLink = -1; // the trick-object node, -1 none
};

class CFakeTrickObNode : public CFakeNode {
public:
    explicit CFakeTrickObNode(uint32_t checksum);
    int Generate(uint8_t* out, const uint8_t* file) override;
    uint32_t Checksum;
};

class CFakeCommandPointNode : public CFakeNode {
public:
    CFakeCommandPointNode(uint32_t checksum, uint32_t partner, int gapId);
    int Generate(uint8_t* out, const uint8_t* file) override;
    uint32_t Checksum, Partner;
    int GapId;
};

class CFakeTerminatorNode : public CFakeNode {
public:
    CFakeTerminatorNode();
    int Generate(uint8_t* out, const uint8_t* file) override;
};

// Node file header: magic, version, node count, then the node table.
constexpr uint32_t kTrigMagic = 0x4752545Fu; // "_TRG"
constexpr int kParkGapBase = 2700;
