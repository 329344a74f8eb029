#include "directive_line.hpp"

#include "utf8_text.hpp"

namespace vorn_elf::include_scan {
namespace {

constexpr std::string_view kKeyword = "include";

}  // namespace

bool DirectiveLine::skip_white_space(unsigned char byte) {
  if (sequence_size_ == 0 && byte < 0x80)
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
  // A byte from 0x80 up begins or continues a sequence that is white space
  // only if it decodes to such a code point; anything else ends the blanks,
  // and no stage expects a non-ASCII byte, so it rejects the line.
  sequence_[sequence_size_++] = byte;
  const std::string_view pending(reinterpret_cast<const char*>(sequence_), sequence_size_);
  const Decoded decoded = decode_one(pending);
  const bool incomplete = decoded.code_point == kReplacement && decoded.length == sequence_size_ &&
                          sequence_size_ < sequence_length(sequence_[0]);
  if (incomplete)
    return true;
  sequence_size_ = 0;
  if (decoded.length == pending.size() && is_white_space(decoded.code_point))
    return true;
  stage_ = Stage::Rejected;
  return true;
}

void DirectiveLine::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && !settled(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    switch (stage_) {
      case Stage::BeforeHash:
      case Stage::AfterHash:
      case Stage::AfterKeyword: {
        if (skip_white_space(byte))
          break;
        const char expected = stage_ == Stage::BeforeHash ? '#' : stage_ == Stage::AfterHash ? 'i' : '"';
        if (byte != static_cast<unsigned char>(expected)) {
          stage_ = Stage::Rejected;
        } else if (stage_ == Stage::BeforeHash) {
          stage_ = Stage::AfterHash;
        } else if (stage_ == Stage::AfterHash) {
          stage_ = Stage::Keyword;
          keyword_matched_ = 1;
        } else {
          stage_ = Stage::Name;
        }
        break;
      }
      case Stage::Keyword:
        if (byte != static_cast<unsigned char>(kKeyword[keyword_matched_])) {
          stage_ = Stage::Rejected;
        } else if (++keyword_matched_ == kKeyword.size()) {
          stage_ = Stage::AfterKeyword;
        }
        break;
      case Stage::Name: {
        // The rest of the piece up to a quote is name, taken in one step.
        const std::string_view rest = bytes.substr(i);
        const std::size_t quote = rest.find('"');
        const std::string_view part = rest.substr(0, quote);
        if (part.size() > longest_name_ - name_.size()) {
          stage_ = Stage::Rejected;
          name_.clear();
          return;
        }
        name_ += part;
        if (quote == std::string_view::npos)
          return;
        name_ = decode_utf8_lossy(name_);
        stage_ = Stage::Named;
        return;
      }
      case Stage::Named:
      case Stage::Rejected:
        return;
    }
  }
}

std::optional<std::string> DirectiveLine::finish() {
  if (stage_ != Stage::Named)
    return std::nullopt;
  return std::move(name_);
}

}  // namespace vorn_elf::include_scan
