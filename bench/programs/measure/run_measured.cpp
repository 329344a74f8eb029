// Runs one command and prints what the kernel accounted to it: wall time from
// fork to reaping, user and system time, minor faults, context switches and
// peak RSS, as one line "wall_ns user_us system_us minflt nvcsw nivcsw maxrss_kib", and exits with
// the command's status.
//
// A process keeps the peak RSS of the image it replaced at exec, so a command
// started straight from a large parent (a Python script) would report the
// parent's size. This launcher is small and linked statically: what it passes
// on is well below any command measured here.
//
// The command's standard output and error go to the null device: the line
// above is the launcher's only output.
//
// usage: run-measured COMMAND [ARGUMENT...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

long long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long long microseconds(const timeval& value) {
  return static_cast<long long>(value.tv_sec) * 1'000'000 + value.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: run-measured COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const long long start = now_ns();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("run-measured: fork");
    return 2;
  }
  if (child == 0) {
    const int null_device = open("/dev/null", O_WRONLY);
    if (null_device < 0 || dup2(null_device, STDOUT_FILENO) < 0 || dup2(null_device, STDERR_FILENO) < 0)
      _exit(127);
    execvp(argv[1], argv + 1);
    std::perror("run-measured: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("run-measured: wait4");
      return 2;
    }
  }
  const long long wall = now_ns() - start;
  std::printf("%lld %lld %lld %ld %ld %ld %ld\n", wall, microseconds(usage.ru_utime),
              microseconds(usage.ru_stime), usage.ru_minflt, usage.ru_nvcsw, usage.ru_nivcsw,
              usage.ru_maxrss);
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
