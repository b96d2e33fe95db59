// The log file as the tests see it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Starts a fresh log in the current folder (call after making a TempDir).
void StartTestLog();
// The whole log file, header included, from `folder` (the current folder when
// empty); empty when there is none.
std::string ReadTestLog(const std::filesystem::path& folder = {});
// The text after the log's header line and its blank lines.
std::string LogAfterHeader(const std::string& log);
// Everything logged in the current folder since the log started, without the header.
std::string TestLog();
// How many times `what` stands in `text` (overlapping matches count).
int Occurrences(const std::string& text, const std::string& what);
// The lines of `text`, without their line ends.
std::vector<std::string> TextLines(const std::string& text);
