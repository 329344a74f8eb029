// A report file of its own (--logfile, XML_OUTPUT_FILE): created or emptied
// when opened, closed with the object.
#pragma once

#include <string>

#include "report/output.hpp"

namespace check_harness {

class OutputFile {
 public:
  // Throws OutputError when the file cannot be created.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Output& output() { return out_; }

 private:
  int fd_;
  Output out_;
};

}  // namespace check_harness
