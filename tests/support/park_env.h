// The park's test bed: the loaders' bed with the park map allocated, theme 0's
// pieces current and the stand-ins' calls recorded; a generator made by
// Start() with a theme written and loaded.
#pragma once

#include <string>
#include <vector>

#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "runtime/standin.h"
#include "support/parktheme.h"
#include "support/spool_env.h"

class ParkTest : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        StandIn_SetRecorder(&calls);
        LevelEditor_AllocMap();
        EditorPieces_SetTheme(0);
    }
    void TearDown() override
    {
        delete gen;
        gen = nullptr;
        StandIn_SetRecorder(nullptr);
        SpoolTest::TearDown();
    }

    // An editor's generator (a level build's with `forPlay`) on theme `theme`
    // (its files written first unless `write` is false) at park size `size`,
    // with an empty map.
    CLevelGen* Start(int theme = 0, int size = 1, bool write = true, bool forPlay = false)
    {
        if (write)
            fixture::WriteParkTheme(dir, theme + 1, size);
        gen = new CLevelGen(forPlay);
        GenerateThemeNumber = -1; // as the editor does: the theme always loads
        gen->SetThemeAndSize(theme, size, true);
        return gen;
    }

    // A cursor with no piece over the cells from (x, z), w by d.
    EditorCursor At(int x, int z, int w = 1, int d = 1)
    {
        EditorCursor c;
        c.Gen = gen;
        c.X = x;
        c.Z = z;
        c.W = w;
        c.D = d;
        return c;
    }
    // A cursor over `piece` at minimum corner (x, z), its footprint turned.
    EditorCursor Cursor(int piece, int x, int z, int rotation = 0)
    {
        const SSourceModel& s = gen->Sources[piece];
        const bool odd = rotation & 1;
        EditorCursor c = At(x, z, odd ? s.Depth : s.Width, odd ? s.Width : s.Depth);
        c.Piece = piece;
        c.Rotation = rotation;
        c.H = s.Height;
        return c;
    }
    bool Place(int piece, int x, int z, int rotation = 0) { return Cursor(piece, x, z, rotation).Place(); }
    bool Erase(int x, int z, int w = 1, int d = 1) { return At(x, z, w, d).Erase(); }
    bool Called(const std::string& note) const
    {
        for (const std::string& c : calls)
            if (c == note)
                return true;
        return false;
    }

    std::vector<std::string> calls;
    CLevelGen* gen = nullptr;
};
