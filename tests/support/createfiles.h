// Create-a-skater's data files from code: the texture list "cretex.bin", the
// default skater "rq7def" with its part list, the animation file "anims_fe"
// with its part list, and texture pictures for the skatedit folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/psxfile.h"

namespace fixture {

struct CretexHead {
    std::string variant, face, cap, display; // an empty cap: none
};
struct CretexTorso {
    std::string variant;
    std::uint8_t family = 0; // 0 starts a family
    std::string shirt, sleeve, forearm, display;
};
struct CretexLegsOption {
    std::string name;
    std::uint8_t shorts = 0;
};
struct CretexLegs {
    std::string variant, pants, display;
};
struct CretexPlain {
    std::string texture, display;
};
struct CretexFile {
    std::vector<CretexHead> heads;
    std::vector<CretexTorso> torsos;
    std::vector<CretexLegsOption> legsOptions;
    std::vector<CretexLegs> legs;
    std::vector<CretexPlain> shins, shoes;
    // Each section's closing empty string; false leaves it out.
    std::array<bool, 6> closed = {true, true, true, true, true, true};
};
// Every string is written as it stands followed by a NUL (a NUL inside one
// splits it); cut the result to drop a last terminator.
Bytes Cretex(const CretexFile& f);
// A small complete list: head skin digits 1, 1, 2, 2, 2, 3 (the first three
// with caps' variants "cap" or "std"), torsos of two families with and
// without forearms, legs options for "std" (shorts), legs "long" and "std",
// one shins and two shoes sets.
CretexFile SampleCretex();

// The default skater: 27 models in four body groups (head variants "std" and
// "cap"; upper body "std"; lower body "long" and "std"; board "deck"), one
// item and one pose per model. Stomach top stitches into chest, each thigh
// into its shin (source numbers: stomach 0-1, long thighs 2-5, std thighs
// 6-9); the seams pelvis-stomach and chest-head are left open for the build.
// Six 4x4 textures (checksums kCreateTexture + i); head, chest and the
// board's deck use textures, all else flat colours.
constexpr std::uint32_t kCreateTexture = 0x7E0;
struct CreateSkater {
    PsxFile model;
    std::vector<std::pair<std::string, std::string>> parts; // {variant, part name} per model
    std::vector<Pose> poses;                                // per model, in the file's one frame
};
CreateSkater DefaultCreateSkater();
// DefaultCreateSkater with a texture on every part a texpart replaces, each
// texture on its own palette of known colours (kTexturedPalette + texture
// index): the head's face (4x4, texture 0) and a smaller cap (2x2); the
// shirt (256 colours: entries 0-127 red, 128-255 blue); sleeve, forearm,
// hand, pelvis, pants (thighs), shins and shoes (16 colours each, all red).
constexpr std::uint32_t kTexturedPalette = 0x7E40;
enum : int {
    kTexFace = 0,
    kTexCap = 6,
    kTexShirt,
    kTexSleeve,
    kTexForearm,
    kTexHand,
    kTexPelvis,
    kTexPants,
    kTexShins,
    kTexShoes
};
CreateSkater TexturedCreateSkater();
// A texture list for TexturedCreateSkater whose file names have the skin
// digit at character 7: heads "headskn1" with cap "capblue0", bare
// "headskn2", and the "cap" variant; torsos "shirtaa0" (a family root, no
// forearm) and "shirtbb0" (its member: split palette, forearm "forarmc0");
// legs "long" ("pantsaa0", long) and "std" ("pantsbb0", shorts); shins
// "shinsaa0"; shoes "shoeaaa0".
CretexFile TexturedCretex();
// The files TexturedCretex names, in data/skatedit: 8-bit pictures for the
// shirt and `restBits`-bit ones (4 or 8) for the rest, each of one known
// colour in every entry of its table (the shoes in both variants), and
// "handopn1".."handopn3".
void WriteTexturedPictures(const std::filesystem::path& data, int restBits = 4);

// Model index of the part of a variant in DefaultCreateSkater, -1 when none.
int CreateSkaterModel(const CreateSkater& s, const std::string& variant, const std::string& part);
// "anims_fe": 19 parts (the part names in reverse table order) and one frame.
PsxFile AnimsFe();
std::vector<std::pair<std::string, std::string>> AnimsFeParts();
// Writes rq7def.psx/.psh, anims_fe.psx/.psh and cretex.bin into `data`, and a
// few texture pictures into data/skatedit.
void WriteCreateData(const std::filesystem::path& data, const CreateSkater& skater, const CretexFile& cretex);

} // namespace fixture
