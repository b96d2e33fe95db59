#include "runtime/pathmap.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "platform/reset.h"

SPathMapState gPathMap;

char (&CurrentPath)[kCurrentPathSize] = gPathMap.CurrentPath;

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalNoCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return a[i] == '\0' && i == b.size();
}

// The entry of `dir` that `component` names: itself when it exists as written,
// else the first case-insensitive match in byte order (so the choice does not
// depend on the directory's listing order), else the component unchanged.
std::string resolveComponent(const std::string& dir, const std::string& component)
{
    struct stat st;
    if (lstat((dir + "/" + component).c_str(), &st) == 0)
        return component;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return component;
    std::string best;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (!equalNoCase(e->d_name, component))
            continue;
        if (!found || std::strcmp(e->d_name, best.c_str()) < 0) {
            best = e->d_name;
            found = true;
        }
    }
    closedir(d);
    return found ? best : component;
}

// `name` mapped under the host folder `base`; a leading copy of `base` itself is dropped.
std::string mapUnder(const std::string& base, bool dropBase, const char* name)
{
    if (name == nullptr)
        return {};
    std::string s(name);
    for (char& c : s)
        if (c == '\\')
            c = '/';

    // Other modules build names from the folder themselves; take those back to relative form.
    if (dropBase && s.compare(0, base.size(), base) == 0 && (s.size() == base.size() || s[base.size()] == '/'))
        s.erase(0, base.size());
    else if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        s.erase(0, 2);

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos)
            end = s.size();
        std::string part = s.substr(start, end - start);
        if (part == "..")
            return {}; // names from data files must not reach outside the working folder
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    if (parts.empty())
        return {};

    std::string path = base;
    for (const std::string& part : parts) {
        const std::string entry = resolveComponent(path, part);
        path += '/';
        path += entry;
    }
    return path;
}

FILE* openPath(const std::string& path, const char* mode)
{
    if (path.empty() || mode == nullptr)
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

} // namespace

std::string PC_MapPath(const char* name)
{
    const bool recorded = CurrentPath[0] != '\0';
    return mapUnder(recorded ? std::string(CurrentPath) : std::string("."), recorded, name);
}

FILE* PC_OpenFile(const char* name, const char* mode) { return openPath(PC_MapPath(name), mode); }

FILE* PC_OpenFileIn(const char* folder, const char* name, const char* mode)
{
    if (folder == nullptr || folder[0] == '\0')
        return nullptr;
    std::string base(folder);
    // A trailing separator would double up in front of the first component.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return openPath(mapUnder(base, false, name), mode);
}

void PathMap_ResetForTest() { gPathMap = {}; }
CORVEL_RESET("pathmap", 95, PathMap_ResetForTest)
