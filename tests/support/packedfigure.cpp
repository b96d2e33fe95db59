/*
 * Makes figures whose packed animations carry their own identity in the part positions.
 * FigurePlace sets the rule, Body encodes it as channels, and AddAnims appends the hierarchy and
 * then the animations to a file. The public builders combine that with the models and items, or
 * give either half alone.
 */
#include "support/packedfigure.h"

#include <cstdint>

namespace fixture {

Pose FigurePlace(int anim, int part, int frame)
{
    // Animation 3, part 2, frame 5 gives (3, 5, 16).
    Pose p;
    p.t[0] = std::int16_t(anim);
    p.t[1] = std::int16_t(frame);
    p.t[2] = std::int16_t(8 * part);
    return p;
}

namespace {

Bytes Constant(int v) { return EncodeChannel({std::int16_t(v)}, 14, 1); }

PackedAnim Body(int anim, int parts, const FigureAnim& a)
{
    PackedAnim body;
    body.frames = a.frames;
    const int held = a.parts < 0 ? parts : a.parts;
    // Each part adds six channels, three zeros and then its x, y and z, so fewer parts held means
    // a shorter body.
    for (int p = 0; p < held; p++) {
        for (int c = 0; c < 3; c++)
            body.channels.push_back(Constant(0));
        // Part 0 stands at its place; the others at theirs from part 0's.
        const Pose at = FigurePlace(anim, p, 0);
        const Pose root = FigurePlace(anim, 0, 0);
        body.channels.push_back(Constant(p == 0 ? at.t[0] : 0));
        // Only part 0 moves with the frame. The others hold offsets from it, so their zero y
        // follows the root's, and part 3 stores just z = 24.
        if (p == 0 && a.frames > 1) {
            std::vector<std::int16_t> frames;
            for (int f = 0; f < a.frames; f++)
                frames.push_back(FigurePlace(anim, 0, f).t[1]);
            body.channels.push_back(EncodeChannel(frames, 0, 1));
        } else {
            body.channels.push_back(Constant(p == 0 ? at.t[1] : 0));
        }
        body.channels.push_back(Constant(p == 0 ? at.t[2] : at.t[2] - root.t[2]));
    }
    return body;
}

void AddAnims(PsxFile& f, int parts, const std::vector<FigureAnim>& anims)
{
    f.chunks.push_back(HierChunk(std::vector<std::uint16_t>(std::size_t(parts), 0)));
    std::vector<PackedAnim> bodies;
    bool shortBody = false;
    for (std::size_t k = 0; k < anims.size(); k++) {
        // `shows` changes the number in the poses, not the animation's place in the chunk.
        bodies.push_back(Body(anims[k].shows >= 0 ? anims[k].shows : int(k), parts, anims[k]));
        shortBody = shortBody || anims[k].parts >= 0;
    }
    f.chunks.push_back(PackedAnimChunk(bodies, shortBody));
}

} // namespace

PsxFile PackedFigureModel(int parts)
{
    PsxFile f;
    for (int p = 0; p < parts; p++) {
        f.models.push_back(FlatModel());
        // Item p uses model p, so parts, items and models share one numbering.
        f.items.push_back({0, 0, 0, 0, std::uint16_t(p)});
    }
    return f;
}

PsxFile PackedFigureAnims(int parts, const std::vector<FigureAnim>& anims)
{
    PsxFile f;
    AddAnims(f, parts, anims);
    return f;
}

PsxFile PackedFigure(int parts, const std::vector<FigureAnim>& anims)
{
    PsxFile f = PackedFigureModel(parts);
    AddAnims(f, parts, anims);
    return f;
}

} // namespace fixture
