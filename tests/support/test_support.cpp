/*
 * Runs child programs for the tests and collects what they print and how they end.
 * hermetic_options prepares a set of environment changes, environment_with merges them into this
 * process's variables, and run_process starts the child with the result, feeds its stdin, drains
 * both output pipes and then reaps it. TempDir supplies scratch files whose folder goes away with
 * the object.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace test_support {
namespace {

// Takes the error number as an argument because posix_spawn returns it instead of setting errno.
void check(int rc, const char* what) {
  if (rc != 0)
    throw std::runtime_error(std::string(what) + ": " + std::strerror(rc));
}

}  // namespace

std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // Splits at the first equals sign, so a value may contain more: "A=b=c" gives A the value
    // "b=c".
    auto equals = text.find('=');
    if (equals == std::string_view::npos)
      continue;
    merged[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  // The map holds each name once, so the entries come out unique and sorted by name.
  std::vector<std::string> result;
  for (const auto& [name, value] : merged)
    result.push_back(name + "=" + value);
  return result;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2];
  // Close-on-exec keeps the original descriptors out of the child; the copies dup2 makes on 0, 1
  // and 2 do not carry the flag and survive.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (options.cwd)
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

  std::vector<std::string> env_strings = environment_with(options.env);
  std::vector<char*> env_pointers;
  for (auto& entry : env_strings)
    env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);
  // The spawn call wants mutable char pointers, so they point into this copy, which must outlive
  // the call and not be resized after they are taken.
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& arg : args)
    arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the child's ends: while it held a write end open, the reads
  // below would never see end-of-file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  check(rc, "posix_spawn");

  if (options.stdin_text) {
    std::string_view rest = *options.stdin_text;
    while (!rest.empty()) {
      ssize_t n = ::write(in_pipe[1], rest.data(), rest.size());
      if (n <= 0)
        break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Gives the child end-of-file on stdin, at once when there was no text.
  close(in_pipe[1]);

  ProcessResult result;
  // Both pipes are polled together, so a child that fills one while the other is quiet does not
  // block.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0)
      continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe is ignored while the other drains.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // One branch at most applies, so a signal leaves status at -1 and a normal exit leaves signal at
  // 0.
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ProcessOptions hermetic_options(std::map<std::string, std::optional<std::string>> extra) {
  ProcessOptions options;
  for (const char* name :
       {"VORN_CHECK_THREADS", "VORN_CHECK_NOCAPTURE", "VORN_CHECK_UNSTABLE", "VORN_CHECK_SHUFFLE",
        "VORN_CHECK_SHUFFLE_SEED", "VORN_CHECK_TIME_UNIT", "VORN_CHECK_TIME_INTEGRATION",
        "VORN_CHECK_TIME_DOCTEST", "FIXTURE_SET", "FIXTURE_SLEEP_MS", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX",
        "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE", "VORN_CHECK_JSON_FAILURES"}) {
    options.env[name] = std::nullopt;
  }
  // Runs after the removals, so a caller can set one of the names above again.
  for (auto& [name, value] : extra)
    options.env[name] = std::move(value);
  return options;
}

std::string mask_duration(std::string text) {
  static const std::regex duration(R"(finished in [0-9]+\.[0-9]+s)");
  return std::regex_replace(text, duration, "finished in {d}");
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the same string then holds the real folder
  // name.
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view content) const {
  std::filesystem::path file = path_ / name;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("open failed: " + file.string());
  // write may take part of the content, so the loop goes on from what is left.
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n <= 0)
      break;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  return file;
}

}  // namespace test_support
