/*
 * Returns hand-written scripts as byte vectors for the harness to start from, covering comments,
 * odd line endings, frames out of order, key names and waits for files.
 */
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // The last text passes its length, 15, because a plain literal would end at the NUL.
    const std::string texts[] = {
        "# comment\n\n7 close\r\n2 key KP0 down\n2 button 3 up\n3 axis 1 -1000\n",
        "1 key F12 down\n1 key F12 up\n1 button 2 down\n4 close\n",
        "0 key Left down\n5 key Left up\n6 key Return down\n6 key Return up\n   \t\n10 axis 0 1000\n",
        "3 key F12 down\r\n",
        "1 close\n\v\n\f\n\r\r\n2 close\n",
        "1 key Bogus down\n",
        "4294967295 axis 127 0\n",
        "0 key Space down\n5 waitfile go\n5 key Space up\n9 waitfile .\n12 key F12 down\n",
        "3 waitfile . tapping P\n4 key P up\n6 waitfile missing tapping Return\n7 close\n",
        // A button past the last one; a file name with a NUL in it.
        "1 button 128 down\n",
        std::string("2 waitfile a\0b\n", 15),
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& t : texts)
        seeds.emplace_back(t.begin(), t.end());
    return seeds;
}
