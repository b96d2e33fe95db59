// A backend with a screen for modal dialogs, headless: the test's mouse and
// keys reach the dialog once a given number of frames has been presented, and
// the frames presented are kept to look at.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/dialogview.h"
#include "platform/headless/headless_backend.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "support/pngdump.h"

class ScreenDialogBackend : public plat::HeadlessBackend {
public:
    ScreenDialogBackend() { plat::InstallBackend(*this); }
    ~ScreenDialogBackend() override { plat::UninstallBackend(); }
    ScreenDialogBackend(const ScreenDialogBackend&) = delete;
    ScreenDialogBackend& operator=(const ScreenDialogBackend&) = delete;

    bool DialogsOnScreen() const override { return true; }

    // The input reaches the dialog after `frames` more frames were shown.
    void after(int frames, const plat::DialogInput& in) { inputs_.push_back({presents + frames, in}); }
    void click(int frames, plat::DialogRect r)
    {
        plat::DialogInput in;
        in.x = r.x + r.w / 2;
        in.y = r.y + r.h / 2;
        in.kind = plat::DialogInput::Kind::MouseDown;
        after(frames, in);
        in.kind = plat::DialogInput::Kind::MouseUp;
        after(frames, in);
    }
    void key(int frames, plat::Key k)
    {
        plat::DialogInput in;
        in.kind = plat::DialogInput::Kind::Key;
        in.key = k;
        after(frames, in);
    }
    void type(int frames, const std::string& text)
    {
        plat::DialogInput in;
        in.kind = plat::DialogInput::Kind::Text;
        in.text = text;
        after(frames, in);
    }

    bool NextDialogInput(plat::DialogInput* out) override
    {
        for (Pending& p : inputs_)
            if (!p.sent && p.frame <= presents) {
                p.sent = true;
                *out = p.in;
                return true;
            }
        // A dialog still open long after the last input: the user gives up.
        if (presents > lastFrame() + kPatience) {
            *out = {};
            return true;
        }
        return false;
    }

    void Present(const uint16_t* pixels, int width, int height, int pitchBytes) override
    {
        frame.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame[size_t(y) * size_t(width) + size_t(x)] = pixels[size_t(y) * size_t(pitchBytes / 2) + size_t(x)];
        ++presents;
    }

    std::vector<uint16_t> frame;
    int presents = 0;

private:
    static constexpr int kPatience = 500;
    struct Pending {
        int frame;
        plat::DialogInput in;
        bool sent = false;
    };
    int lastFrame() const
    {
        int last = 0;
        for (const Pending& p : inputs_)
            last = std::max(last, p.frame);
        return last;
    }
    std::vector<Pending> inputs_;
};

// The rows of a line of the dialogs' built-in font.
constexpr int kFrameTextRows = 9;

// Where `text` first stands in the frame, at or below row `fromRow`, in the
// dialogs' built-in font (its top left), black ink (0) where its glyphs have
// pixels and anything else around them on its cells; nothing when it does not.
inline std::optional<std::pair<int, int>> FindFrameText(const std::vector<uint16_t>& frame, int width, int height,
                                                        const std::string& text, int fromRow = 0)
{
    const int textWidth = int(text.size()) * plat::kDialogGlyphAdvance;
    if (frame.size() < size_t(width) * size_t(height) || text.empty() || textWidth > width)
        return std::nullopt;
    const auto matches = [&](int x0, int y0) {
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t* rows = plat::DialogGlyph(text[i]);
            for (int r = 0; r < kFrameTextRows; ++r)
                for (int c = 0; c < plat::kDialogGlyphAdvance; ++c) {
                    const bool set = c < 5 && (rows[r] >> (4 - c) & 1) != 0;
                    const int x = x0 + int(i) * plat::kDialogGlyphAdvance + c;
                    const bool ink = frame[size_t(y0 + r) * size_t(width) + size_t(x)] == 0;
                    if (set != ink)
                        return false;
                }
        }
        return true;
    };
    for (int y = std::max(fromRow, 0); y + kFrameTextRows <= height; ++y)
        for (int x = 0; x + textWidth <= width; ++x)
            if (matches(x, y))
                return std::make_pair(x, y);
    return std::nullopt;
}

inline bool FrameHoldsText(const std::vector<uint16_t>& frame, int width, int height, const std::string& text)
{
    return FindFrameText(frame, width, height, text).has_value();
}

// A dialog frame drawn by the view: its pixels, their hash (FNV-1a, low byte
// first, as golden frames elsewhere) and a PNG under CORVEL_FRAME_DUMP.
struct DialogFrame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(plat::kDialogFrameWidth) * plat::kDialogFrameHeight);

    void draw(const plat::DialogView& view)
    {
        view.Draw(pixels.data(), plat::kDialogFrameWidth, plat::kDialogFrameHeight, plat::kDialogFrameWidth * 2);
    }
    uint16_t at(int x, int y) const { return pixels[size_t(y) * plat::kDialogFrameWidth + size_t(x)]; }
    uint32_t hash() const
    {
        uint32_t h = 2166136261u;
        for (uint16_t p : pixels) {
            h = (h ^ (p & 0xFF)) * 16777619u;
            h = (h ^ (p >> 8)) * 16777619u;
        }
        return h;
    }
    void dump(const std::string& name) const
    {
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpPixelsPng(pixels.data(), plat::kDialogFrameWidth, plat::kDialogFrameHeight,
                          std::string(folder) + "/" + name + ".png");
    }
};
