#!/usr/bin/env python3
"""Works out the judging table of competition_test.cpp from the rules alone.

The generator and the judging are written here again from their description,
not from the game's code, so the test compares two independent workings.
Run it to print the table's rows.
"""

M32 = 0xFFFFFFFF


def s32(v):
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


class Generator:
    def __init__(self, seed):
        self.s, self.m, self.a = seed & M32, 0x12B9B0A1, 0x0AA2FB3F

    def draw(self, n):
        self.s = (self.s * self.m + self.a) & M32
        self.m = ((self.m ^ self.s) + (s32(self.s) >> 4)) & M32
        self.a = (self.a + (s32(self.s) >> 3) - 0x10101010) & M32
        return s32(n * (self.s & 0xFFFF)) >> 16


BANDS = (975, 920, 870, 820, 520)
THRESHOLDS = (50000, 35000, 20000)
RESET_SEED = 100


def judges():
    g = Generator(RESET_SEED)
    for n in range(7, 0, -1):  # the computer grades, one human
        g.draw(n)
    out = []
    for _ in range(5):
        fav, dis, bonus, pen = g.draw(8), g.draw(8), g.draw(30), g.draw(30)
        out.append((fav, bonus, dis, pen))
    return out


def share(above, width):
    return 4096 if width == 0 else ((above * 4096) & M32) // width


def base(s, t):
    t1, t2, t3 = t
    b = BANDS
    if s > 2 * t1:
        f = share(s - 2 * t1, 3 * t1)
        return b[0] + ((((1000 - b[0]) * f) & M32) >> 12)
    if s > t1:
        return b[1] + ((((b[0] - b[1]) * share(s - t1, t1)) & M32) >> 12)
    if s > t2:
        return b[2] + ((((b[1] - b[2]) * share(s - t2, t1 - t2)) & M32) >> 12)
    if s > t3:
        return b[3] + ((((b[2] - b[3]) * share(s - t3, t2 - t3)) & M32) >> 12)
    return 300 + ((((b[3] - 300) * share(s, t3)) & M32) >> 12)


def judge(score, drops, seed, thresholds=THRESHOLDS):
    g = Generator(seed)
    scores = []
    for fav, bonus, dis, pen in judges():
        v = base(score, thresholds)
        d = min(drops * (10 + g.draw(15)), 300)
        v = 0 if d >= v else v - d
        if v > 8:
            v -= g.draw(8)
        if fav == 0:
            v += bonus
        if dis == 0 and v > pen:
            v -= pen
        v = max(0, min(v, 999))
        if score == 0:
            v = 0
        scores.append(v)
    low = scores.index(min(scores))
    rest = [i for i in range(5) if i != low]
    high = max(rest, key=lambda i: (scores[i], -i))
    heat = sum(scores[i] for i in range(5) if i not in (low, high)) // 3
    return scores, heat


CASES = [
    ("a run score of 0", 0, 0, 200),
    ("below the lowest threshold", 10000, 0, 200),
    ("exactly the lowest threshold", 20000, 0, 200),
    ("between the thresholds", 30000, 0, 200),
    ("one dropped combo", 30000, 1, 200),
    ("three dropped combos", 30000, 3, 200),
    ("forty dropped combos: at most 300", 30000, 40, 200),
    ("exactly the middle threshold", 35000, 0, 200),
    ("exactly the top threshold", 50000, 0, 200),
    ("twice the top threshold", 100000, 0, 200),
    ("above twice the top threshold", 200000, 0, 200),
    ("a huge score", 4000000000, 0, 200),
    ("every judge cut to 0", 1, 40, 200),
]

if __name__ == "__main__":
    print("// judges (favoured, bonus, disfavoured, penalty):", judges())
    for name, score, drops, seed in CASES:
        scores, heat = judge(score, drops, seed)
        print('{"%s", %du, %d, %d, {%s}, %d},' % (name, score, drops, seed, ", ".join(map(str, scores)), heat))
    scores, heat = judge(30000, 0, 200, (0, 0, 0))
    print("// thresholds 0:", scores, heat)
