// Career save-block harness: every input is a 2952-byte block (shorter ones
// zero-padded, longer ones cut), as a memory card would hand it over. It is
// unpacked into the settings and packed back, and every reader of the block
// runs: records and their stats, tricks and the run-time trick tables, the
// high scores, the HORSE word, the button map, the chosen skater and board.
// Every value read as an index must come out in range, and packing what was
// unpacked must give the same settings.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "game/career.h"
#include "game/init.h"
#include "game/player.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "base/redbook.h"
#include "support.h"
#include "support/trickfile.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"

namespace {

// The slot's pointer names one of the pad's four face buttons.
bool FaceButton(const SControl& pad, const SButton* b)
{
    return b == &pad.Triangle || b == &pad.Square || b == &pad.Circle || b == &pad.Cross;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::TakeGameBlock();
    Init_SetupHeaps(16);
    Init_InstallServices();
    FileIO_Init();
    static const fixture::Bytes tricks = fixture::StandardTrickFile().bytes();
    fuzz::WriteFile("data/tricks.bin", tricks);
    Career_ResetForTest();
    for (SControl& pad : Pad) {
        SButton* face[4] = {&pad.Triangle, &pad.Square, &pad.Circle, &pad.Cross};
        for (int k = 0; k < 4; k++)
            pad.pFunction[k] = face[k];
    }
    Career_InitSettings();
    std::memcpy(&CareerSave, data, size < sizeof CareerSave ? size : sizeof CareerSave);

    Career_Unpack();
    const SCareerSettings& s = gCareer.Settings;
    FUZZ_CHECK(s.SfxLevel >= 0 && s.SfxLevel <= 12 && s.MusicLevel >= 0 && s.MusicLevel <= 12, "volume levels");
    for (int p = 0; p < 2; p++)
        for (int j = 0; j < 4; j++)
            FUZZ_CHECK(s.ButtonMap[p][j] >= 0 && s.ButtonMap[p][j] <= 3, "button map entry %d", s.ButtonMap[p][j]);
    FUZZ_CHECK(s.HorseLength >= 3 && s.HorseLength <= 10, "HORSE word of %d letters", s.HorseLength);
    FUZZ_CHECK(std::memchr(s.HighScoreName, 0, sizeof s.HighScoreName) != nullptr, "a name without its end");
    FUZZ_CHECK(std::memchr(s.HorseWord, 0, sizeof s.HorseWord) != nullptr, "a word without its end");

    Career_Pack();
    FUZZ_CHECK(SfxVolume >= 0 && SfxVolume <= 16380 && SfxVolume % 1365 == 0, "effects volume %d", SfxVolume);
    FUZZ_CHECK(MusicVolume >= 0 && MusicVolume <= 252 && MusicVolume % 21 == 0, "music volume %d", MusicVolume);
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 4; k++)
            FUZZ_CHECK(FaceButton(Pad[p], Pad[p].pFunction[k]), "pad %d slot %d points elsewhere", p, k);
    for (int i = CareerSave.HorseLength; i <= 10; i++)
        FUZZ_CHECK(CareerSave.HorseWord[i] == 0, "the word is not zero-filled at %d", i);
    // Unpacking what was packed changes no setting.
    const SCareerSettings packed = gCareer.Settings;
    Career_Unpack();
    FUZZ_CHECK(std::memcmp(&packed, &gCareer.Settings, sizeof packed) == 0, "the settings changed on a round trip");

    for (int i = 0; i < 15; i++) {
        SCharacterProgress* p = Career_GetSkaterProgress(i);
        FUZZ_CHECK(p != nullptr, "no record for skater index %d", i);
        for (int t = 0; t < 256; t++)
            Career_HasTrick(p, t);
    }
    for (int skater = 0; skater < kNumSkaters; skater++)
        for (int slot = 0; slot < 2; slot++) {
            PlayerSkater[0] = skater;
            PlayerCustomSlot[0] = slot;
            const int cost = Career_GetStatPointCost();
            FUZZ_CHECK(cost % 50 == 0, "a stat point costs %d", cost);
            Career_CountMedalLevels();
            Career_IsLevelOpen(0);
        }
    PlayerSkater[0] = 0;
    PlayerCustomSlot[0] = 0;
    for (int t = 0; t < 2; t++)
        for (int e = 0; e < 8; e++) {
            const int id = Career_HighScoreSkater(t, e);
            FUZZ_CHECK(id >= 0 && id < kNumSkaters, "high-score skater %d", id);
        }
    char word[16];
    const int letters = Career_HorseWord(word, sizeof word);
    FUZZ_CHECK(letters >= 0 && letters <= 10 && int(std::strlen(word)) == letters, "HORSE word of %d letters", letters);
    for (int p = 0; p < 2; p++) {
        const int skater = Career_ChosenSkater(p), board = Career_ChosenBoard(p);
        FUZZ_CHECK(skater >= 0 && skater < kNumSkaters && board >= 0 && board < 8, "skater %d board %d", skater, board);
    }

    // Both players' run-time tables from the records' slots and specials.
    GTricks_Load();
    for (int players = 1; players <= 2; players++) {
        GNumberOfPlayers = players;
        PlayerSkater[1] = 13;
        PlayerCustomSlot[1] = 1;
        Trick_BuildTables();
        fuzz::CheckRunTimeTable(GTrickTable1);
        if (players == 2)
            fuzz::CheckRunTimeTable(GTrickTable2);
    }
    GTricks_Unload();
    GNumberOfPlayers = 1;
    PlayerSkater[1] = 0;
    PlayerCustomSlot[1] = 0;
    Career_ResetForTest();
    return 0;
}
