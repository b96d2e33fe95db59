// The rasteriser's span files are compiled for different instruction sets, so
// they may share nothing through the linker: of a weak or unique definition
// it keeps one copy for every caller, which could be the copy built for
// AVX-512, called on a processor without it. So their objects define no weak
// (W, V) or unique (u) symbol, and no global one but their entry points
// (raster_internal.h). The build names the objects and nm.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kEntryPoints = {
    "plat::raster_detail::scalarSpan(int)",
    "plat::raster_detail::vectorSpan(int)",
    "plat::raster_detail::pipeSpan8(int, int)",
    "plat::raster_detail::wide256::pipeSpan16(int, int)",
    "plat::raster_detail::wide256::smallTrianglePath(int, bool)",
    "plat::raster_detail::wide256::smallFromPath(int)",
    "plat::raster_detail::wide512::pipeSpan16(int, int)",
    "plat::raster_detail::wide512::smallTrianglePath(int, bool)",
    "plat::raster_detail::wide512::smallFromPath(int)",
};

std::string demangled(const std::string& name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !text)
        return name;
    std::string out = text;
    std::free(text);
    return out;
}

struct Symbols {
    std::vector<std::string> faults; // what the objects must not define
    int entryPoints = 0;
};

// Reads a listing of `nm --defined-only`: address, type letter, name.
Symbols checkListing(const std::string& listing)
{
    Symbols out;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t typeAt = line.find(' ');
        if (typeAt == std::string::npos || typeAt + 3 > line.size() || line[typeAt + 2] != ' ')
            continue;
        const char type = line[typeAt + 1];
        const std::string name = demangled(line.substr(typeAt + 3));
        // The exception tables' pointer to the personality routine: the same
        // address in every object, no code.
        if (name == "DW.ref.__gxx_personality_v0")
            continue;
        if (type == 'W' || type == 'V' || type == 'u') {
            out.faults.push_back(std::string("weak or unique (") + type + ") " + name);
        } else if (type >= 'A' && type <= 'Z') {
            if (kEntryPoints.count(name))
                ++out.entryPoints;
            else
                out.faults.push_back(std::string("global (") + type + ") " + name);
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string out;
    for (const std::string& s : v)
        out += "\n  " + s;
    return out;
}

TEST(RasterSpanSymbols, ObjectsShareNothingAndExportOnlyTheirEntryPoints)
{
    std::vector<std::string> objects;
    std::istringstream list(CORVEL_RASTER_SPAN_OBJECTS);
    for (std::string object; std::getline(list, object, '|');)
        if (!object.empty())
            objects.push_back(object);
    // The scalar and eight-pixel spans everywhere, the wide ones where built.
    ASSERT_GE(objects.size(), 3u) << CORVEL_RASTER_SPAN_OBJECTS;
    for (const std::string& object : objects) {
        const std::string command = std::string(CORVEL_NM) + " --defined-only '" + object + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr) << command;
        std::string listing;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            listing.append(buffer, n);
        ASSERT_EQ(pclose(pipe), 0) << command << ":\n" << listing;
        const Symbols symbols = checkListing(listing);
        EXPECT_EQ(joined(symbols.faults), "") << object;
        // A check that reads nothing passes nothing.
        EXPECT_GE(symbols.entryPoints, 1) << object << " defines no entry point";
    }
}

TEST(RasterSpanSymbols, TheCheckFindsWhatTheObjectsMustNotDefine)
{
    struct Case {
        const char* line;
        const char* fault; // "" where the symbol is allowed
    };
    const Case cases[] = {
        {"0000000000000000 T _ZN4plat13raster_detail10scalarSpanEi", ""},
        {"0000000000000040 T _ZN4plat13raster_detail7wide51210pipeSpan16Eii", ""},
        {"0000000000000080 T _ZN4plat13raster_detail7wide25617smallTrianglePathEib", ""},
        {"0000000000000100 t _ZN4plat13raster_detail12_GLOBAL__N_18shadeSpanILi1ELb0EL_ZNS_11PixelFormat6RGB565EEEEvv",
         ""},
        {"0000000000000000 r _ZN4plat13raster_detail12_GLOBAL__N_16kSpansE", ""},
        {"0000000000000000 V DW.ref.__gxx_personality_v0", ""},
        {"0000000000000000 W _Z12sharedHelperi", "weak or unique (W) sharedHelper(int)"},
        {"0000000000000000 V _ZTV6Shared", "weak or unique (V) vtable for Shared"},
        {"0000000000000000 u _ZZ11sharedCountvE5count", "weak or unique (u) sharedCount()::count"},
        {"0000000000000000 T _Z15outsideFunctioni", "global (T) outsideFunction(int)"},
        {"0000000000000000 D gTable", "global (D) gTable"},
        {"0000000000000000 R _ZN4plat13raster_detail6kTableE", "global (R) plat::raster_detail::kTable"},
        {"0000000000000000 T _ZN4plat13raster_detail8wide10248pipeSpanEii",
         "global (T) plat::raster_detail::wide1024::pipeSpan(int, int)"},
    };
    for (const Case& c : cases) {
        const Symbols symbols = checkListing(c.line);
        EXPECT_EQ(joined(symbols.faults), *c.fault ? "\n  " + std::string(c.fault) : "") << c.line;
    }
    // Lines nm writes that name no symbol pass over.
    EXPECT_EQ(checkListing("\nobject.o:\n").faults.size(), 0u);
    EXPECT_EQ(checkListing(std::string(cases[0].line) + "\n" + cases[6].line + "\n").entryPoints, 1);
}

} // namespace
