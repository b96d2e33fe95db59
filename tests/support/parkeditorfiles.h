// The park editor's files in a data folder: its fonts, the panel's button
// pictures and prompts, and the first theme (for the default 24 by 24 park).
#pragma once

#include <filesystem>

namespace fixture {

void WriteParkEditorFiles(const std::filesystem::path& data);

} // namespace fixture
