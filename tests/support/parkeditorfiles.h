// The park editor's files in a data folder: its fonts, the panel's button
// pictures and prompts, and the first theme at every park size. Files the
// folder already holds are kept.
#pragma once

#include <filesystem>

namespace fixture {

void WriteParkEditorFiles(const std::filesystem::path& data);

} // namespace fixture
