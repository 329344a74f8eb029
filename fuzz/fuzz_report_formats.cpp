// Drives every report format in-process, the way the run loop does, with
// cases whose names, kinds, outcomes, failure messages and captured output
// come from the input: invalid UTF-8, control bytes, NUL, "]]>", "<?".
//
// Properties:
// - every JSON record is one line that nlohmann parses, and gives back each
//   name, message and output exactly, after invalid UTF-8 became U+FFFD;
// - the JUnit document (on standard output and in the XML_OUTPUT_FILE) is one
//   line that libxml2 parses, and gives back the same texts, after the
//   characters XML 1.0 does not allow also became U+FFFD;
// - the pretty and terse reports start with the run line, show each listed
//   case's output and end with the exact summary; the log file holds exactly
//   one line per result;
// - nothing crashes or reads out of bounds (the sanitizers watch).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "fuzz_check.hpp"
#include "report/colour.hpp"
#include "report/events.hpp"
#include "report/formatters.hpp"
#include "report/output.hpp"
#include "report/xml_output_file.hpp"
#include "text/number_text.hpp"
#include "utf8_reference.hpp"

namespace {

using check_harness::CaseKind;
using check_harness::CheckCase;
using check_harness::CompletedCase;
using check_harness::ConsoleState;
using check_harness::Formatter;
using check_harness::Outcome;
using nlohmann::json;
using vorn_fuzz::require;

// ---------------------------------------------------------------------------
// What the reports must give back.

std::string json_expected(std::string_view bytes) {
  // Valid text comes through this round trip unchanged, so records can be compared byte for byte.
  // The comparison takes place after nlohmann has undone the escapes, so an output holding a NUL
  // must come back as that NUL.
  return vorn_fuzz::encode(vorn_fuzz::decode_reference(bytes));
}

// Works on decoded code points, not bytes. Tab, line feed and carriage return are the allowed
// characters below 0x20, so ESC (0x1B) is refused while DEL (0x7F) passes.
bool xml_allowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

std::string xml_expected(std::string_view bytes) {
  // The text is decoded before the filter runs, so one forbidden character gives one replacement:
  // U+FFFE, three bytes in UTF-8, becomes a single U+FFFD and not three.
  vorn_fuzz::CodePoints text = vorn_fuzz::decode_reference(bytes);
  for (char32_t& c : text) {
    if (!xml_allowed(c))
      c = vorn_fuzz::kReplacement;
  }
  return vorn_fuzz::encode(text);
}

// ---------------------------------------------------------------------------
// The input: run settings, then cases.

struct FuzzCase {
  std::string name;
  std::optional<std::string> ignore_message;
  std::string source_path;
  // Holds raw pointers into name, ignore_message and source_path of this same object. Copying or
  // moving a FuzzCase after read_run has set them would leave the copy's pointers aimed at the old
  // object, since short strings are stored inside the object itself.
  CheckCase desc;
  Outcome outcome = Outcome::Ok;
  // Filled for FailedWithMessage and empty for the other outcomes. It may contain NUL, unlike the
  // descriptor texts, which pass through c_string.
  std::string message;
  std::string output;
  // Set when the run is timed and the outcome is not Ignored. The checks use its presence to
  // decide whether a report must show a time.
  std::optional<std::chrono::nanoseconds> time;
  bool warned = false;  // a time-out warning before its result
};

// Everything the expected texts are built from. It stays constant while the formatters run, so the
// checks can compare each report with what was fed in.
struct FuzzRun {
  bool show_output = false;
  bool timed = false;
  bool multithreaded = false;
  std::optional<std::uint64_t> seed;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds duration{0};
  std::vector<FuzzCase> cases;
};

// Descriptor texts are C strings: they end at the first NUL.
std::string c_string(FuzzedDataProvider& input, std::size_t max_length) {
  std::string text = input.ConsumeRandomLengthString(max_length);
  // Without a NUL, find returns npos and substr keeps the whole text. With one, "ab", NUL, "cd"
  // becomes "ab", which is also what a reader of c_str() would see.
  return text.substr(0, text.find('\0'));
}

// Fields are read in a fixed order, so adding or moving a read changes what saved inputs mean.
// When the input runs out the provider hands back false, empty strings and range minimums, so a
// short or empty input still gives a valid run.
FuzzRun read_run(FuzzedDataProvider& input) {
  FuzzRun run;
  run.show_output = input.ConsumeBool();
  run.timed = input.ConsumeBool();
  run.multithreaded = input.ConsumeBool();
  if (input.ConsumeBool())
    run.seed = input.ConsumeIntegral<std::uint64_t>();
  run.filtered_out = input.ConsumeIntegralInRange<std::size_t>(0, 1000);
  // The upper bound is 2^50 ns, about 1,125,900 seconds or 13 days. It stays below 2^53, so a
  // double can hold the nanosecond count exactly.
  run.duration =
      std::chrono::nanoseconds(input.ConsumeIntegralInRange<std::int64_t>(0, std::int64_t{1} << 50));
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
  run.cases.resize(count);
  for (FuzzCase& c : run.cases) {
    c.name = c_string(input, 48);
    if (input.ConsumeBool())
      c.ignore_message = c_string(input, 24);
    c.source_path = c_string(input, 24);
    c.desc.ignore = input.ConsumeBool();
    // Four values for the four kinds that kind_class switches over. The two must be changed
    // together if a kind is added.
    c.desc.kind = static_cast<CaseKind>(input.ConsumeIntegralInRange<int>(0, 3));
    c.desc.start_line = input.ConsumeIntegral<std::uint32_t>();
    c.desc.start_col = input.ConsumeIntegral<std::uint16_t>();
    c.desc.end_line = c.desc.start_line;
    // The start column is read as 16 bits and the name has at most 48 bytes, so the end column is
    // at most 65535 + 48 = 65583.
    c.desc.end_col = c.desc.start_col + c.name.size();
    // Bench is left out on purpose of this list: the expected summaries state 0 measured. Ignored
    // is in it, so a case that is not marked as skipped can still finish as ignored.
    static constexpr Outcome kRunOutcomes[] = {Outcome::Ok, Outcome::Failed, Outcome::FailedWithMessage,
                                               Outcome::Ignored, Outcome::TimedOut};
    // A skipped case is never run: it completes as ignored, with nothing captured.
    c.outcome = c.desc.ignore ? Outcome::Ignored : input.PickValueInArray(kRunOutcomes);
    if (c.outcome == Outcome::FailedWithMessage)
      c.message = input.ConsumeRandomLengthString(48);
    // An ignored case keeps an empty output, no warning and no time. The checks rely on this, for
    // example when they treat any outcome other than Ok as one whose output is shown.
    if (c.outcome != Outcome::Ignored) {
      c.output = input.ConsumeRandomLengthString(256);
      c.warned = input.ConsumeBool();
      if (run.timed)
        c.time =
            std::chrono::nanoseconds(input.ConsumeIntegralInRange<std::int64_t>(0, std::int64_t{1} << 40));
    }
  }
  // The strings are in place now; the descriptors may point at them.
  for (FuzzCase& c : run.cases) {
    c.desc.name = c.name.c_str();
    // Null means that no reason was given, which is not the same as an empty reason: the log
    // expects "ignored" for the first and "ignored: " for the second.
    c.desc.ignore_message = c.ignore_message ? c.ignore_message->c_str() : nullptr;
    c.desc.source_path = c.source_path.c_str();
  }
  // The descriptors stay valid in the caller. Returning the run either builds it in place or moves
  // the vector, and a moved vector keeps its elements at the same addresses.
  return run;
}

// The CI document's failure message: the text's first line, then the values
// of the indented "left: ", "right: " and "tolerance: " lines right after it,
// as "first: left 1, right 2".
std::string ci_headline(const std::string& text) {
  // Splits the raw bytes; the caller applies xml_expected afterwards. The text "boom", then "
  // left: 1", then " right: 2" gives "boom: left 1, right 2", and an empty text gives an empty
  // headline.
  std::istringstream lines(text);
  std::string first;
  std::getline(lines, first);
  std::string values;
  std::string line;
  // The block of values ends at the first line that is empty or does not begin with a space. A
  // "left: " further down, after such a line, is therefore not picked up.
  while (text.size() > first.size() && std::getline(lines, line) && !line.empty() && line[0] == ' ') {
    // A line made of spaces alone has no first other character, so the start is set to its size
    // and the trimmed text is empty. It matches no label but does not end the block.
    const std::string trimmed = line.substr(
        line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    for (const std::string label : {"left", "right", "tolerance"}) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. For "right: 2" the label has 5 characters, and skipping 5 + 2 leaves "2".
      if (trimmed.rfind(label + ": ", 0) != 0)
        continue;
      values += (values.empty() ? "" : ", ") + label + " " + trimmed.substr(label.size() + 2);
    }
  }
  return values.empty() ? first : first + ": " + values;
}

// These are the three outcomes that the JSON run reports as "failed". Both JUnit checks use this
// one rule for the failure element and for output that is shown even without show_output.
bool counts_as_failure(Outcome outcome) {
  return outcome == Outcome::Failed || outcome == Outcome::FailedWithMessage || outcome == Outcome::TimedOut;
}

// ---------------------------------------------------------------------------
// Where the reports go: in-memory files, emptied for each input.

class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("report", MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
  }
  int fd() const { return fd_; }
  // A path that opens this same file, for the formatters that open their own.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  void clear() {
    // Truncating does not move the file offset. Without the seek, the next write after a 100-byte
    // report would land at offset 100 and leave 100 NUL bytes in front of the new text.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
      std::abort();
  }
  std::string text() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
      std::abort();
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // Reading at explicit offsets leaves the shared write position alone, and the loop covers
    // reads that return less than asked. A result of 0 or an error before the size from fstat is
    // reached aborts, because the check would otherwise compare a partly filled text.
    while (done < bytes.size()) {
      const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (got <= 0)
        std::abort();
      done += static_cast<std::size_t>(got);
    }
    return bytes;
  }

 private:
  int fd_;
};

// One file per report, shared by the listing and the run of the same input. The text of one must
// be read before the reports of the next are made.
struct Sinks {
  MemoryFile pretty, terse, json, junit, log, xml_file;
};

Sinks& sinks() {
  // Created on first use and kept until the process ends, so thousands of inputs reuse the same
  // six descriptors instead of opening new ones each time.
  static Sinks* all = new Sinks();
  return *all;
}

// One formatter with its own output, as the harness wires them.
struct Report {
  std::unique_ptr<check_harness::Output> out;  // null for formatters that own their file
  // Declared after out so that it is destroyed first, while the Output it was built with still
  // exists. Both are on the heap, so moving a Report into the vector does not change their
  // addresses.
  std::unique_ptr<Formatter> formatter;
  void flush() {
    if (out)
      out->flush();
  }
};

// Options must be filled in before make_reports, which hands them to the formatters. The options
// and palette are declared first and so outlive the formatters when the struct is destroyed.
struct Reports {
  check_harness::RunOptions options;
  check_harness::Palette palette = check_harness::Palette::plain();
  std::vector<Report> all;
  std::unique_ptr<check_harness::XmlOutputFile> xml_file;

  // Destroys every formatter and the XML file but leaves options and palette in place. No event
  // may be emitted for a report after this, since there is nothing left to receive it.
  void close() {
    all.clear();
    xml_file.reset();
  }
};

Report console_report(Reports& reports, MemoryFile& file, bool multithreaded,
                      std::unique_ptr<Formatter> (*factory)(const check_harness::FormatterContext&)) {
  // Emptying the file here removes the text of the listing or of the previous input. The checks
  // look at exact starts, ends and record counts, so any leftover bytes would fail them.
  file.clear();
  Report report;
  report.out = std::make_unique<check_harness::Output>(file.fd());
  report.formatter = factory({*report.out, reports.options, reports.palette, multithreaded});
  return report;
}

// The suite of the XML_OUTPUT_FILE document is named after the executable,
// whose name may hold any byte a file name can.
const std::string kXmlSuiteName = "fuzz \"suite\" <&> \xC3\xA9";

void make_reports(Reports& reports, bool multithreaded, bool with_xml_file) {
  Sinks& s = sinks();
  reports.all.push_back(
      console_report(reports, s.pretty, multithreaded, &check_harness::make_pretty_formatter));
  reports.all.push_back(
      console_report(reports, s.terse, multithreaded, &check_harness::make_terse_formatter));
  reports.all.push_back(console_report(reports, s.json, multithreaded, &check_harness::make_json_formatter));
  reports.all.push_back(
      console_report(reports, s.junit, multithreaded, &check_harness::make_junit_formatter));
  // The log is given by path and is not emptied here, although the listing and the run both write
  // it. The exact comparisons of its text therefore depend on make_log_file starting from an empty
  // file.
  reports.all.push_back({nullptr, check_harness::make_log_file(s.log.path())});
  if (with_xml_file)
    reports.xml_file =
        std::make_unique<check_harness::XmlOutputFile>(s.xml_file.path(), reports.options, kXmlSuiteName);
}

template <class Event>
void emit(Reports& reports, Event event) {
  // The event is called once per formatter, so it must be repeatable and must not move out of what
  // it captures or count anything. Flushing after each event puts the text in its file at once,
  // which lets the listing be checked before its reports are closed.
  for (Report& report : reports.all) {
    event(*report.formatter);
    report.flush();
  }
  if (reports.xml_file)
    event(reports.xml_file->formatter());
}

// Plays the part of the run loop and keeps its order: run start, then for each case its start, an
// optional time-out warning and its result, then the run end. The returned state supplies the
// counts that the checks expect.
ConsoleState feed_run(const FuzzRun& run, Reports& reports) {
  ConsoleState state;
  state.total = run.cases.size();
  state.filtered_out = run.filtered_out;
  emit(reports, [&](Formatter& f) { f.run_started(run.cases.size(), run.seed); });
  for (const FuzzCase& c : run.cases) {
    emit(reports, [&](Formatter& f) { f.case_started(c.desc); });
    if (c.warned)
      emit(reports, [&](Formatter& f) { f.case_timed_out(c.desc); });
    CompletedCase done{c.desc, {c.outcome, c.message}, c.time, c.output};
    // Recorded once per case and outside emit; inside, the case would be counted once for every
    // formatter. Recording comes first, so the counts already include this case when case_finished
    // sees them.
    const CompletedCase& kept = state.record(done);
    emit(reports, [&](Formatter& f) { f.case_finished(kept, state); });
  }
  // Set before run_finished, because the closing summary prints the duration.
  state.duration = run.duration;
  emit(reports, [&](Formatter& f) { f.run_finished(state); });
  return state;
}

void feed_listing(const FuzzRun& run, Reports& reports) {
  std::size_t ignored = 0;
  emit(reports, [](Formatter& f) { f.discovery_started(); });
  for (const FuzzCase& c : run.cases) {
    emit(reports, [&](Formatter& f) { f.case_discovered(c.desc); });
    ignored += c.desc.ignore ? 1 : 0;
  }
  // The middle argument is the number of benchmarks, which check_json_listing expects back as 0.
  emit(reports, [&](Formatter& f) { f.discovery_finished(run.cases.size(), 0, ignored); });
}

// ---------------------------------------------------------------------------
// JSON records.

std::vector<json> json_records(const std::string& text) {
  // This also guarantees that every search for a line end below succeeds, so end is never npos. An
  // empty text passes and gives no records, which the callers then reject by their counts.
  require(text.empty() || text.back() == '\n', "the JSON stream ends with a line end");
  std::vector<json> records;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line(text.data() + start, end - start);
    // With exceptions turned off, bad input gives a discarded value instead of a throw. Two
    // objects on one line or an empty line are discarded too, so a record that is split or joined
    // wrongly is caught here.
    json record = json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
      std::fprintf(stderr, "record: %.*s\n", static_cast<int>(line.size()), line.data());
      vorn_fuzz::violated("every JSON record is an object that nlohmann parses");
    }
    records.push_back(std::move(record));
    start = end + 1;
  }
  return records;
}

bool has_exactly(const json& record, std::initializer_list<const char*> keys) {
  // Equal size plus every key present means equal sets, provided the caller lists no key twice. An
  // extra field fails on the size, a renamed one on the lookup.
  if (record.size() != keys.size())
    return false;
  for (const char* key : keys) {
    if (!record.contains(key))
      return false;
  }
  return true;
}

void check_json_listing(const FuzzRun& run, const std::string& text) {
  const std::vector<json> records = json_records(text);
  // Checked first because front(), back() and the i + 1 index below need it: record 0 opens the
  // listing, record i + 1 belongs to case i, and the last one closes it.
  require(records.size() == run.cases.size() + 2, "a JSON listing is one record per case and two more");
  require(records.front() == json{{"type", "suite"}, {"event", "discovery"}}, "the listing starts");
  std::size_t ignored = 0;
  for (std::size_t i = 0; i < run.cases.size(); ++i) {
    const FuzzCase& c = run.cases[i];
    const json& record = records[i + 1];
    ignored += c.desc.ignore ? 1 : 0;
    require(has_exactly(record, {"type", "event", "name", "ignore", "ignore_message", "source_path",
                                 "start_line", "start_col", "end_line", "end_col"}),
            "a listed case has its ten fields");
    require(record["name"] == json_expected(c.name), "a listed case gives back its name");
    require(record["ignore"] == c.desc.ignore, "a listed case gives back its skip flag");
    // The listing writes a missing reason as an empty string, so here no reason and an empty
    // reason look the same. The result records do keep them apart.
    require(record["ignore_message"] == json_expected(c.ignore_message.value_or("")),
            "a listed case gives back its skip reason");
    require(record["source_path"] == json_expected(c.source_path), "a listed case gives back its path");
    require(record["start_line"] == c.desc.start_line && record["start_col"] == c.desc.start_col &&
                record["end_line"] == c.desc.end_line && record["end_col"] == c.desc.end_col,
            "a listed case gives back its position");
  }
  const json& end = records.back();
  require(end["event"] == "completed" && end["tests"] == run.cases.size() && end["benchmarks"] == 0 &&
              end["total"] == run.cases.size() && end["ignored"] == ignored,
          "the listing end counts the cases");
}

void check_json_result(const FuzzRun& run, const FuzzCase& c, const json& record) {
  require(record["type"] == "test" && record["name"] == json_expected(c.name), "a result names its case");
  const char* event = c.outcome == Outcome::Ok ? "ok" : c.outcome == Outcome::Ignored ? "ignored" : "failed";
  require(record["event"] == event, "a result carries its event");
  require(record.contains("exec_time") == c.time.has_value(),
          "a result has a time exactly when one was taken");
  if (c.time) {
    // Compared with == and no tolerance, so the number must be written with enough digits to give
    // back the same double.
    require(record["exec_time"].is_number() &&
                record["exec_time"].get<double>() == check_harness::seconds_of(*c.time),
            "a result's time reads back exactly");
  }
  const bool shows_output = !c.output.empty() && (c.outcome != Outcome::Ok || run.show_output);
  require(record.contains("stdout") == shows_output, "a result shows output exactly when it should");
  if (shows_output)
    require(record["stdout"] == json_expected(c.output), "a result gives back the captured output");
  if (c.outcome == Outcome::TimedOut)
    require(record["reason"] == "time limit exceeded", "a time-limit failure gives its reason");
  if (c.outcome == Outcome::FailedWithMessage)
    require(record["message"] == json_expected(c.message), "a failure gives back its message");
  const bool ignore_message = c.outcome == Outcome::Ignored && c.ignore_message.has_value();
  if (ignore_message)
    require(record["message"] == json_expected(*c.ignore_message), "a skipped case gives back its reason");
  // The 3 stands for type, event and name. A timed-out case with a time and output has 3 + 1 + 1 +
  // 1 = 6 fields, and a plain failure without either has 3. The count catches a field that no
  // check above asks about, such as a message on a passed case.
  const std::size_t fields =
      3 + (c.time ? 1 : 0) + (shows_output ? 1 : 0) +
      (c.outcome == Outcome::TimedOut || c.outcome == Outcome::FailedWithMessage || ignore_message ? 1 : 0);
  require(record.size() == fields, "a result has no other fields");
}

void check_json_run(const FuzzRun& run, const ConsoleState& state, const std::string& text) {
  const std::vector<json> records = json_records(text);
  std::size_t next = 0;
  // Hands out the records in order and fails when they run out. The calls below must follow the
  // order of the events in feed_run, since each call moves on by one record.
  auto take = [&]() -> const json& {
    require(next < records.size(), "the JSON run has a record for every event");
    return records[next++];
  };
  const json& start = take();
  require(start["event"] == "started" && start["test_count"] == run.cases.size(), "the run start counts");
  // Tested in both directions: a seed must appear when the run has one and must be absent when it
  // has none.
  require(start.contains("shuffle_seed") == run.seed.has_value() &&
              (!run.seed || start["shuffle_seed"] == *run.seed),
          "the run start gives back the seed");
  for (const FuzzCase& c : run.cases) {
    require(take() == json{{"type", "test"}, {"event", "started"}, {"name", json_expected(c.name)}},
            "a case start names its case");
    if (c.warned) {
      require(take() == json{{"type", "test"}, {"event", "timeout"}, {"name", json_expected(c.name)}},
              "a time-out warning names its case");
    }
    check_json_result(run, c, take());
  }
  const json& end = take();
  require(next == records.size(), "the run end is the last record");
  require(end["event"] == (state.failed == 0 ? "ok" : "failed") && end["passed"] == state.passed &&
              end["failed"] == state.failed && end["ignored"] == state.ignored && end["measured"] == 0 &&
              end["filtered_out"] == run.filtered_out &&
              end["exec_time"].get<double>() == check_harness::seconds_of(run.duration),
          "the run end counts the results");
}

// ---------------------------------------------------------------------------
// The JUnit document.

std::string xml_text(const xmlNode* node) {
  // libxml2 returns a newly allocated string with entities resolved, so it is copied before being
  // freed. Reading it as a C string loses nothing, because XML text cannot contain NUL.
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  // A missing attribute gives nullopt and an empty one gives "". The checks depend on the
  // difference, for example for a failure that must carry no message.
  if (value == nullptr)
    return std::nullopt;
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

bool named(const xmlNode* node, std::string_view name) {
  // Accepts null and answers false, so a document without a root element fails the check instead
  // of being dereferenced.
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// Text, comments and other nodes are skipped and document order is kept. The pointers belong to
// the document, which must stay alive while they are used.
std::vector<const xmlNode*> element_children(const xmlNode* node) {
  std::vector<const xmlNode*> children;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE)
      children.push_back(child);
  }
  return children;
}

const char* kind_class(CaseKind kind) {
  switch (kind) {
    case CaseKind::Unit:
      return "unit";
    case CaseKind::Integration:
      return "integration";
    case CaseKind::DocExample:
      return "example";
    case CaseKind::Unknown:
      break;
  }
  return "unknown";
}

void check_testcase(const FuzzRun& run, const FuzzCase& c, const xmlNode* testcase) {
  require(named(testcase, "testcase"), "each run case is a testcase element");
  // The last "::" separates class and name: "a::b::c" gives class "a::b" and name "c". A name
  // without it takes its class from the kind of case. The raw bytes are split first and each half
  // is decoded on its own.
  const std::size_t split = c.name.rfind("::");
  const std::string class_name =
      split == std::string::npos ? kind_class(c.desc.kind) : xml_expected(c.name.substr(0, split));
  const std::string case_name = xml_expected(split == std::string::npos ? c.name : c.name.substr(split + 2));
  require(attribute(testcase, "classname") == class_name, "a testcase gives back its class");
  require(attribute(testcase, "name") == case_name, "a testcase gives back its name");
  const std::optional<std::string> time = attribute(testcase, "time");
  require(time && std::strtod(time->c_str(), nullptr) == (c.time ? check_harness::seconds_of(*c.time) : 0.0),
          "a testcase's time reads back exactly");

  std::vector<const xmlNode*> children = element_children(testcase);
  std::size_t next = 0;
  // The index next walks the children in their required order, failure before system-out. Each is
  // consumed when expected, so the final size test rejects any that are extra or out of place.
  if (counts_as_failure(c.outcome)) {
    require(next < children.size() && named(children[next], "failure"), "a failed testcase has a failure");
    const xmlNode* failure = children[next++];
    require(attribute(failure, "type") == (c.outcome == Outcome::TimedOut ? "timeout" : "assert"),
            "a failure has its type");
    const std::optional<std::string> message = attribute(failure, "message");
    // An XML parser turns raw line ends and tabs in an attribute into spaces. A message holding
    // them therefore compares equal only if they were written as numeric character references.
    if (c.outcome == Outcome::FailedWithMessage)
      require(message == xml_expected(c.message), "a failure gives back its message");
    else
      require(!message, "only a runner's failure carries a message");
  }
  const bool shows_output = !c.output.empty() && (counts_as_failure(c.outcome) || run.show_output);
  if (shows_output) {
    require(next < children.size() && named(children[next], "system-out"), "shown output is in system-out");
    const std::string shown = xml_text(children[next]);
    if (shown != xml_expected(c.output)) {
      // Both texts are printed as JSON strings, so control characters show up as escapes in the
      // error output and the difference can be seen.
      std::fprintf(stderr, "system-out: %s\nexpected:   %s\n", json(shown).dump().c_str(),
                   json(xml_expected(c.output)).dump().c_str());
      vorn_fuzz::violated("system-out gives back the captured output");
    }
    ++next;
  }
  require(next == children.size(), "a testcase holds nothing else");
}

using XmlDocument = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

XmlDocument parse_junit(const std::string& text) {
  xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "junit.xml", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  if (document == nullptr) {
    std::fprintf(stderr, "document: %s\n", text.c_str());
    vorn_fuzz::violated("libxml2 parses the JUnit document");
  }
  return XmlDocument(document, &xmlFreeDoc);
}

void check_junit_document(const FuzzRun& run, const ConsoleState& state, const std::string& text) {
  // The first line end must be the last byte, so line ends in names and output have to be escaped.
  // The test for empty text is needed: its size minus 1 wraps round to npos, which is also what
  // find returns when nothing is found.
  require(!text.empty() && text.find('\n') == text.size() - 1, "the JUnit document is one line");
  const XmlDocument document = parse_junit(text);
  const xmlNode* root = xmlDocGetRootElement(document.get());
  require(named(root, "testsuites"), "the root is testsuites");
  std::vector<const xmlNode*> suites = element_children(root);
  require(suites.size() == 1 && named(suites[0], "testsuite"), "testsuites holds one testsuite");
  const xmlNode* suite = suites[0];
  // The tests count includes ignored cases although they get no testcase element here. Three cases
  // with one ignored give tests 3, skipped 1 and two testcases.
  require(attribute(suite, "failures") == std::to_string(state.failed) &&
              attribute(suite, "tests") == std::to_string(state.total) &&
              attribute(suite, "skipped") == std::to_string(state.ignored) &&
              attribute(suite, "errors") == "0",
          "the testsuite counts the results");

  std::vector<const xmlNode*> children = element_children(suite);
  std::size_t next = 0;
  for (const FuzzCase& c : run.cases) {
    if (c.outcome == Outcome::Ignored)
      continue;
    require(next < children.size(), "every run case has a testcase");
    check_testcase(run, c, children[next++]);
  }
  require(children.size() == next + 2 && named(children[next], "system-out") &&
              named(children[next + 1], "system-err"),
          "the testsuite ends with empty system-out and system-err");
}

// The XML_OUTPUT_FILE document: every case has an entry (an ignored one with
// <skipped>), a failure carries its headline and its whole text, and the suite
// is named after the executable.
void check_ci_junit_document(const FuzzRun& run, const std::string& text) {
  const XmlDocument document = parse_junit(text);
  const xmlNode* root = xmlDocGetRootElement(document.get());
  const std::string suite_name = xml_expected(kXmlSuiteName);
  require(named(root, "testsuites") && attribute(root, "name") == suite_name,
          "the root is the named testsuites");
  std::vector<const xmlNode*> suites = element_children(root);
  require(suites.size() == 1 && named(suites[0], "testsuite") && attribute(suites[0], "name") == suite_name,
          "testsuites holds one named testsuite");
  // Counted from the cases themselves and not taken from ConsoleState, so these totals do not
  // depend on the harness's own counting.
  std::size_t failures = 0;
  std::size_t skipped = 0;
  for (const FuzzCase& c : run.cases) {
    failures += counts_as_failure(c.outcome) ? 1 : 0;
    skipped += c.outcome == Outcome::Ignored ? 1 : 0;
  }
  for (const xmlNode* counted : {root, suites[0]}) {
    require(attribute(counted, "tests") == std::to_string(run.cases.size()) &&
                attribute(counted, "failures") == std::to_string(failures) &&
                attribute(counted, "skipped") == std::to_string(skipped) &&
                attribute(counted, "errors") == "0",
            "the suites count every entry");
  }

  std::vector<const xmlNode*> entries = element_children(suites[0]);
  // Entries are matched to cases by index below, which needs equal counts. Unlike the document on
  // standard output, ignored cases are not skipped here.
  require(entries.size() == run.cases.size(), "every case has an entry");
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const FuzzCase& c = run.cases[index];
    const xmlNode* testcase = entries[index];
    require(named(testcase, "testcase"), "each entry is a testcase element");
    const std::size_t split = c.name.rfind("::");
    const std::string class_name =
        split == std::string::npos ? kind_class(c.desc.kind) : xml_expected(c.name.substr(0, split));
    const std::string case_name =
        xml_expected(split == std::string::npos ? c.name : c.name.substr(split + 2));
    require(attribute(testcase, "classname") == class_name && attribute(testcase, "name") == case_name,
            "an entry gives back its class and name");
    const std::optional<std::string> time = attribute(testcase, "time");
    // The value itself is not compared. The attribute must be there for every entry, including
    // ignored and untimed ones, and must not be negative.
    require(time && std::strtod(time->c_str(), nullptr) >= 0.0, "an entry has its time");

    std::vector<const xmlNode*> children = element_children(testcase);
    std::size_t next = 0;
    if (c.outcome == Outcome::Ignored) {
      require(children.size() == 1 && named(children[0], "skipped"), "an ignored entry holds skipped alone");
      // Compares two optionals: without a reason the attribute must be absent, and with an empty
      // reason it must be present and empty.
      require(attribute(children[0], "message") ==
                  (c.ignore_message ? std::optional(xml_expected(*c.ignore_message)) : std::nullopt),
              "skipped gives back the reason");
      continue;
    }
    if (counts_as_failure(c.outcome)) {
      require(next < children.size() && named(children[next], "failure"), "a failed entry has a failure");
      const xmlNode* failure = children[next++];
      const bool by_time = c.outcome == Outcome::TimedOut;
      const std::string whole = by_time ? "time limit exceeded" : c.message;
      require(attribute(failure, "type") == (by_time ? "timeout" : "assert"), "a failure has its type");
      // For the text "boom", " left: 1", " right: 2" the attribute is "boom: left 1, right 2"
      // while the element holds all three lines. A failure without a message needs an empty
      // attribute here, whereas check_testcase requires that there is none.
      require(attribute(failure, "message") == xml_expected(by_time ? whole : ci_headline(whole)),
              "a failure's message is the first line of its text, with the compared values");
      require(xml_text(failure) == xml_expected(whole), "a failure gives back its whole text");
    }
    const bool shows_output = !c.output.empty() && (counts_as_failure(c.outcome) || run.show_output);
    if (shows_output) {
      require(next < children.size() && named(children[next], "system-out"), "shown output is in system-out");
      require(xml_text(children[next]) == xml_expected(c.output),
              "system-out gives back the captured output");
      ++next;
    }
    require(next == children.size(), "an entry holds nothing else");
  }
}

// ---------------------------------------------------------------------------
// The console reports and the log file.

std::string summary(const ConsoleState& state) {
  char duration[48];
  // The longest duration from read_run prints as "1125899.91s", 11 characters, well within the
  // buffer.
  std::snprintf(duration, sizeof duration, "%.2fs", std::chrono::duration<double>(state.duration).count());
  return "\ntest result: " + std::string(state.failed == 0 ? "ok" : "FAILED") + ". " +
         std::to_string(state.passed) + " passed; " + std::to_string(state.failed) + " failed; " +
         std::to_string(state.ignored) + " ignored; 0 measured; " + std::to_string(state.filtered_out) +
         " filtered out; finished in " + duration + "\n\n";
}

std::string run_line(const FuzzRun& run) {
  // One case with seed 7 gives "running 1 test (shuffle seed: 7)" between two line ends. Zero
  // cases use the plural.
  std::string line =
      "\nrunning " + std::to_string(run.cases.size()) + (run.cases.size() == 1 ? " test" : " tests");
  if (run.seed)
    line += " (shuffle seed: " + std::to_string(*run.seed) + ")";
  return line + "\n";
}

void check_console(const FuzzRun& run, const ConsoleState& state, const std::string& text, bool pretty) {
  require(text.starts_with(run_line(run)), "a console report starts with the run line");
  require(text.ends_with(summary(state)), "a console report ends with the summary");
  for (const FuzzCase& c : run.cases) {
    // The pretty flag matters for time-outs alone: the pretty report must show their output, while
    // nothing is demanded of the terse one.
    const bool listed_with_output =
        !c.output.empty() &&
        ((c.outcome == Outcome::Ok && run.show_output) || c.outcome == Outcome::Failed ||
         c.outcome == Outcome::FailedWithMessage || (c.outcome == Outcome::TimedOut && pretty));
    if (listed_with_output) {
      // The name is expected as raw bytes and the output in decoded form. The block may stand
      // anywhere in the report, since the order of the listed cases is not checked.
      const std::string block = "---- " + c.name + " stdout ----\n" + json_expected(c.output) + "\n";
      require(text.find(block) != std::string::npos, "a listed case's output is shown, lossily decoded");
    }
  }
}

std::string expected_log(const FuzzRun& run) {
  std::string log;
  for (const FuzzCase& c : run.cases) {
    switch (c.outcome) {
      case Outcome::Ok:
      // Bench is not among the outcomes read_run picks; it shares the "ok" branch so that the
      // switch handles it too.
      case Outcome::Bench:
        log += "ok";
        break;
      case Outcome::Failed:
        log += "failed";
        break;
      case Outcome::FailedWithMessage:
        log += "failed: " + c.message;
        break;
      case Outcome::Ignored:
        log += c.ignore_message ? "ignored: " + *c.ignore_message : "ignored";
        break;
      case Outcome::TimedOut:
        log += "failed (time limit exceeded)";
        break;
    }
    // Names, messages and reasons go into the expected log as raw bytes, without the replacement
    // of invalid UTF-8 that the JSON and XML checks apply.
    log += " " + c.name;
    if (c.time) {
      char time[64];
      // The longest case time is 2^40 ns, which prints as " <1099.512s>", so 64 bytes are enough.
      std::snprintf(time, sizeof time, " <%.3fs>", check_harness::seconds_of(*c.time));
      log += time;
    }
    log += "\n";
  }
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer calls this once before the first input, so the global set-up of libxml2 is done
  // before any document is parsed.
  xmlInitParser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const FuzzRun run = read_run(input);
  Sinks& s = sinks();

  {
    // The block ends the listing's reports before the run's are made, because both write to the
    // same files. All formatters receive the listing events, but only the JSON and log texts are
    // compared.
    Reports listing;
    listing.options.list = true;
    make_reports(listing, false, false);
    feed_listing(run, listing);
    check_json_listing(run, s.json.text());
    std::string names;
    for (const FuzzCase& c : run.cases)
      names += "test " + c.name + "\n";
    require(s.log.text() == names, "a listing logs one line per case");
  }

  Reports reports;
  reports.options.show_output = run.show_output;
  // Giving the options a value stands for a run with timing on, and it matches read_run, which
  // sets case times under the same flag.
  if (run.timed)
    reports.options.time_options.emplace();
  make_reports(reports, run.multithreaded, true);
  // The state is returned by value, so its counts can still be used after the reports are closed.
  const ConsoleState state = feed_run(run, reports);
  reports.close();  // the owned files are closed, as at the end of a run

  check_console(run, state, s.pretty.text(), true);
  check_console(run, state, s.terse.text(), false);
  check_json_run(run, state, s.json.text());
  check_junit_document(run, state, s.junit.text());
  check_ci_junit_document(run, s.xml_file.text());
  require(s.log.text() == expected_log(run), "the log file has one line per result");
  return 0;
}
