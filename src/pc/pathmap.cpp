#include "pc/pathmap.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "pc/pchost.h"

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

} // namespace

std::string PC_MapPath(const char* name)
{
    if (name == nullptr)
        return {};
    std::string s(name);
    for (char& c : s)
        if (c == '\\')
            c = '/';

    const std::string base = CurrentPath[0] != '\0' ? std::string(CurrentPath) : std::string(".");
    // Other modules build names from CurrentPath themselves; take those back to relative form.
    if (CurrentPath[0] != '\0' && s.compare(0, base.size(), base) == 0
        && (s.size() == base.size() || s[base.size()] == '/'))
        s.erase(0, base.size());
    else if (s.size() >= 2 && s[1] == ':'
             && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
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
        const std::string name = resolveComponent(path, part);
        path += '/';
        path += name;
    }
    return path;
}
