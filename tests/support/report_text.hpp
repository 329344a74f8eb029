// Reading reports back: whole files and their lines, and xmllint's verdict on
// a document.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The whole file, byte for byte; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The lines of `text` without their line ends; a last line without one counts.
std::vector<std::string> lines_of(const std::string& text);

// What xmllint says is wrong with `document`; empty when it is well-formed.
std::string xml_problems(const std::string& document);

}  // namespace test_support
