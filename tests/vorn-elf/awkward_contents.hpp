// Random source contents built from the fragments that trouble a directive
// scan: partial directives, every line ending, UTF-8 spaces whole and cut,
// stray bytes, and runs long enough to cross a scan block.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace awkward_contents {

inline const std::vector<std::string>& fragments() {
  static const std::vector<std::string> all = {"#",
                                               "include",
                                               "\"",
                                               "a.inc",
                                               " ",
                                               "\t",
                                               "\r",
                                               "\n",
                                               "\r\n",
                                               "x",
                                               "\xC2\xA0",
                                               "\xC2",
                                               "\x85",
                                               "\xE3\x80\x80",
                                               "\xE3\x80",
                                               "\xFF",
                                               "<",
                                               "#include \"",
                                               "\"\n",
                                               std::string(70, ' '),
                                               std::string(40, 'y')};
  return all;
}

// Up to `most_fragments` fragments drawn at random.
inline std::string random_content(std::mt19937& random, unsigned most_fragments) {
  std::string content;
  const unsigned count = static_cast<unsigned>(random() % most_fragments);
  for (unsigned i = 0; i < count; ++i)
    content += fragments()[random() % fragments().size()];
  return content;
}

}  // namespace awkward_contents
