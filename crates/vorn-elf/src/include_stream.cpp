/*
 * Finds include names in content that arrives in pieces. Each piece first completes the line left
 * open by the piece before, then its whole lines go to next_include, and what follows its last LF
 * opens a new PartialLine. That object moves through its stages as bytes come, holding only a
 * split multi-byte sequence and the name so far. Pieces must be scanned in content order, with one
 * finish after the last, or an unended final line is lost.
 */
#include "include_stream.hpp"

#include <cstring>

#include "include_scan.hpp"

namespace vorn_elf::include_scan {
namespace {

constexpr std::string_view kKeyword = "include";

// Checks the decoded length, which can exceed the raw one: a lone 0xFF byte becomes the three
// bytes of U+FFFD.
void keep(std::string name, DirectiveNames& names) {
  if (name.size() <= kLongestUsableName)
    names.push(name);
}

}  // namespace

// True means the byte was used up here, even when it rejected the line, so the caller must not
// test it against the expected character.
bool PartialLine::skip_white_space(unsigned char byte) {
  if (sequence_size_ == 0 && byte < 0x80)
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
  // A byte from 0x80 up begins or continues a sequence that is white space
  // only if it decodes to such a code point; anything else ends the blanks,
  // and no stage expects a non-ASCII byte, so it rejects the line.
  sequence_[sequence_size_++] = byte;
  const std::string_view pending(reinterpret_cast<const char*>(sequence_), sequence_size_);
  const Decoded decoded = decode_one(pending);
  // E2 80 83 (U+2003) stays pending at one and two bytes and decodes at three. The last test keeps
  // a genuine U+FFFD, already complete, from waiting for more, and bounds sequence_ at four bytes.
  const bool incomplete = decoded.code_point == kReplacement && decoded.length == sequence_size_ &&
                          sequence_size_ < sequence_length(sequence_[0]);
  if (incomplete)
    return true;
  sequence_size_ = 0;
  // An ASCII byte after a cut-off sequence lands here too: E2 then '#' decodes to length 1 of 2,
  // so the line is rejected.
  if (decoded.length == pending.size() && is_white_space(decoded.code_point))
    return true;
  stage_ = Stage::Rejected;
  return true;
}

void PartialLine::feed(std::string_view bytes) {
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
        const std::string_view rest = bytes.substr(i);
        const std::size_t quote = rest.find('"');
        const std::string_view part = rest.substr(0, quote);
        // Tested before appending, so name_ never outgrows the limit. Decoding never shortens a
        // name, so one refused here would also be refused by keep.
        if (name_.size() + part.size() > kLongestUsableName) {
          stage_ = Stage::Rejected;
          name_.clear();
          return;
        }
        name_ += part;
        if (quote == std::string_view::npos)
          return;
        // Decoding waits for the closing quote because a piece may end inside a multi-byte
        // sequence.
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

std::optional<std::string> PartialLine::finish() {
  if (stage_ != Stage::Named)
    return std::nullopt;
  return std::move(name_);
}

void DirectiveStream::scan(std::string_view piece, DirectiveNames& names) {
  std::size_t position = 0;
  if (open_line_) {
    const void* line_feed = std::memchr(piece.data(), '\n', piece.size());
    if (line_feed == nullptr) {
      if (!open_line_->settled())
        open_line_->feed(piece);
      return;
    }
    position = static_cast<std::size_t>(static_cast<const char*>(line_feed) - piece.data());
    // The CR of a CR LF pair may be fed with the line: white space, a byte
    // that no keyword holds, or part of a name that no quote closes, it
    // never changes what the line is.
    open_line_->feed(piece.substr(0, position));
    if (auto name = open_line_->finish())
      keep(std::move(*name), names);
    open_line_.reset();
    ++position;
  }
  const std::string_view rest = piece.substr(position);
  const void* last_line_feed = ::memrchr(rest.data(), '\n', rest.size());
  std::size_t whole = 0;
  if (last_line_feed != nullptr) {
    // Counts the LF itself, so next_include never sees an unfinished line.
    whole = static_cast<std::size_t>(static_cast<const char*>(last_line_feed) - rest.data()) + 1;
    const std::string_view lines = rest.substr(0, whole);
    std::size_t at = 0;
    while (auto name = next_include(lines, at))
      keep(std::move(*name), names);
  }
  // A piece ending in LF leaves no line open.
  if (whole < rest.size()) {
    open_line_.emplace();
    open_line_->feed(rest.substr(whole));
  }
}

void DirectiveStream::finish(DirectiveNames& names) {
  if (!open_line_)
    return;
  if (auto name = open_line_->finish())
    keep(std::move(*name), names);
  open_line_.reset();
}

}  // namespace vorn_elf::include_scan
