// Report files that the command line or the environment names (--logfile,
// XML_OUTPUT_FILE) may sit in folders that do not exist yet, such as
// results/run.xml on a fresh checkout; the harness makes those folders.
#pragma once

#include <string>

namespace check_harness {

// Creates the folders above `path` that are missing. A folder that cannot be
// made is left to the file's creation to report, with its own error.
void create_parent_folders(const std::string& path);

}  // namespace check_harness
