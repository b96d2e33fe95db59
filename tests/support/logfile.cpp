/*
 * Resets and reads the log by its fixed name, and splits or searches text for checks. TestLog
 * chains ReadTestLog and LogAfterHeader on the current folder.
 */
#include "support/logfile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/debug.h"

namespace {
constexpr const char* kLogName = "ZKPCERR.LOG";
}

void StartTestLog()
{
    // A run that logs nothing must not show the previous run's lines.
    std::remove(kLogName);
    DEBUG_ResetForTest();
}

std::string ReadTestLog(const std::filesystem::path& folder)
{
    std::ifstream in(folder.empty() ? std::filesystem::path(kLogName) : folder / kLogName, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string LogAfterHeader(const std::string& log)
{
    // The first run of three newlines ends the header; a log without one gives an empty result,
    // even if it has text.
    auto pos = log.find("\n\n\n");
    return pos == std::string::npos ? std::string() : log.substr(pos + 3);
}

std::string TestLog() { return LogAfterHeader(ReadTestLog()); }

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    // Advancing by one character finds overlaps: "aa" stands twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}
