#include "tool_process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TOOL_DIR
#error "TOOL_DIR names the folder of the tools under test, from the test's own"
#endif
#ifndef TOOL_SUFFIX
#define TOOL_SUFFIX ""
#endif
#ifndef TOOL_LAUNCHER
#define TOOL_LAUNCHER ""
#endif

namespace {

using steady = std::chrono::steady_clock;

// A write to a pipe whose tool has gone fails with EPIPE, and the test says
// so, rather than ending the whole test binary. Each tool gets the default
// back (exec would keep SIGPIPE ignored).
[[maybe_unused]] const bool broken_pipes_fail =
    std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

int remaining_ms(steady::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - steady::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Appends what the tool has written so far, waiting at most wait_ms for it.
// Returns false at the end of the output.
bool read_some(int fd, std::string &output, int wait_ms) {
  pollfd ready = {fd, POLLIN, 0};
  if (poll(&ready, 1, wait_ms) <= 0)
    return true;
  char chunk[4096];
  const ssize_t got = read(fd, chunk, sizeof chunk);
  if (got <= 0)
    return got < 0 && errno == EINTR;
  output.append(chunk, static_cast<std::size_t>(got));
  return true;
}

// The user and group that own nothing, for a case that root's rights would
// hide.
constexpr uid_t nobody = 65534;

// Says on the test's standard error why the child never became the command,
// so that the failing test shows the reason beside the status.
[[noreturn]] void fail_in_child(int status, const char *what,
                                const std::string &subject) {
  const std::string reason = std::strerror(errno);
  const std::string line =
      "cannot " + std::string(what) + " " + subject + ": " + reason + "\n";
  // A fortified write wants its result used; a failure has no one to tell.
  const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  (void)written;
  _exit(status);
}

[[noreturn]] void exec_in_child(const std::vector<std::string> &command,
                                const std::string &folder, int input_fd,
                                int output_fd, const child_setup &setup) {
  if (setup.as_terminal) {
    setsid();
    ioctl(input_fd, TIOCSCTTY, 0);
  }
  if (setup.as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
                          setuid(nobody) != 0 || getuid() != nobody ||
                          geteuid() != nobody || getegid() != nobody))
    _exit(status_not_nobody);
  for (const std::string &variable : setup.environment)
    putenv(const_cast<char *>(variable.c_str()));
  if (setup.output_on_terminal)
    output_fd = input_fd;
  int unread[2];
  if (setup.output_reader_gone) {
    if (pipe(unread) != 0)
      fail_in_child(status_not_set_up, "make a pipe for", command.front());
    close(unread[0]);
    output_fd = unread[1];
  }
  // A write to either fails and raises no signal: EIO, ENOTCONN.
  if (setup.output_hung_up) {
    const terminal hung_up = open_terminal();
    if (hung_up.device < 0)
      fail_in_child(status_not_set_up, "open a terminal for", command.front());
    close(hung_up.controller);
    output_fd = hung_up.device;
  }
  if (setup.output_unconnected) {
    output_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (output_fd < 0)
      fail_in_child(status_not_set_up, "make a socket for", command.front());
  }
  if (chdir(folder.c_str()) != 0 || dup2(output_fd, STDOUT_FILENO) < 0 ||
      (input_fd >= 0 && dup2(input_fd, STDIN_FILENO) < 0))
    fail_in_child(status_not_set_up, "set up", folder);
  if (input_fd < 0)
    close(STDIN_FILENO);
  std::signal(SIGPIPE, SIG_DFL);
  // Nothing else of the test may stay open in the tool: a pipe's write end
  // held there would keep its standard input from ever ending.
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
    close(fd);
  std::vector<char *> argv;
  for (const std::string &word : command)
    argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  fail_in_child(status_not_started, "start", command.front());
}

} // namespace

std::string bytes(const std::string &hex) {
  std::istringstream words(hex);
  std::string result;
  for (std::string token; words >> token;) {
    if (token.size() != 2 ||
        std::isxdigit(static_cast<unsigned char>(token[0])) == 0 ||
        std::isxdigit(static_cast<unsigned char>(token[1])) == 0) {
      std::fprintf(stderr, "not a hexadecimal byte: \"%s\" in \"%s\"\n",
                   token.c_str(), hex.c_str());
      std::abort();
    }
    result.push_back(static_cast<char>(std::stoi(token, nullptr, 16)));
  }
  return result;
}

std::string make_folder() {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/shifttools-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    std::abort();
  return pattern;
}

void remove_folder(const std::string &folder) {
  std::error_code failure;
  std::filesystem::remove_all(folder, failure);
  if (failure)
    std::fprintf(stderr, "could not remove %s: %s\n", folder.c_str(),
                 failure.message().c_str());
}

void write_file(const std::string &path, const std::string &contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string read_file(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::string beside_test_binary(const std::string &relative) {
  static const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return (folder / relative).lexically_normal().string();
}

std::vector<std::string> tool_launcher() {
  std::vector<std::string> words;
  std::istringstream launcher(TOOL_LAUNCHER);
  for (std::string word; std::getline(launcher, word, '|');)
    if (!word.empty())
      words.push_back(word);
  return words;
}

std::vector<std::string> tool_command(const std::string &tool,
                                      const std::vector<std::string> &args) {
  std::vector<std::string> command = tool_launcher();
  command.push_back(beside_test_binary(TOOL_DIR) + "/" + tool + TOOL_SUFFIX);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

bool tool_is_64_bit(const std::string &tool) {
  std::ifstream program(beside_test_binary(TOOL_DIR) + "/" + tool + TOOL_SUFFIX,
                        std::ios::binary);
  char header[5] = {};
  program.read(header, sizeof header);
  return program &&
         std::string(header, 4) == "\x7f"
                                   "ELF" &&
         header[4] == 2;
}

// The ELF class and machine of a program, from its header ("" if none).
static std::string elf_machine_of(const std::string &program) {
  std::ifstream file(program, std::ios::binary);
  char header[20] = {};
  file.read(header, sizeof header);
  if (!file || std::string(header, 4) != "\x7f"
                                         "ELF")
    return "";
  return std::string(1, header[4]) + std::string(header + 18, 2);
}

bool tools_run_natively() {
  const std::string tool =
      beside_test_binary(TOOL_DIR) + "/pairshift" + TOOL_SUFFIX;
  return tool_launcher().empty() && !elf_machine_of(tool).empty() &&
         elf_machine_of(tool) == elf_machine_of("/proc/self/exe");
}

std::vector<std::string>
copied_tool_command(const std::string &tool, const std::string &folder,
                    const std::vector<std::string> &args) {
  const std::string name = tool + TOOL_SUFFIX;
  const std::string copy = folder + "/" + name;
  std::error_code failure;
  std::filesystem::copy_file(beside_test_binary(TOOL_DIR) + "/" + name, copy,
                             std::filesystem::copy_options::overwrite_existing,
                             failure);
  if (failure || chmod(copy.c_str(), 0755) != 0)
    std::abort();
  std::vector<std::string> command = tool_launcher();
  command.push_back(copy);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

started_tool start_tool(const std::vector<std::string> &command,
                        const std::string &folder, int input_fd,
                        const child_setup &setup) {
  int output_pipe[2];
  if (pipe(output_pipe) != 0)
    std::abort();
  const pid_t pid = fork();
  if (pid == 0)
    exec_in_child(command, folder, input_fd, output_pipe[1], setup);
  close(output_pipe[1]);
  return {pid, output_pipe[0]};
}

std::string read_output_until(const started_tool &tool, const std::string &text,
                              int timeout_ms) {
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
  std::string output;
  while (output.find(text) == std::string::npos && remaining_ms(deadline) > 0)
    if (!read_some(tool.output, output, remaining_ms(deadline)))
      break;
  return output;
}

// Whether the process has ended. WNOWAIT leaves it to be collected by
// finish_tool.
static bool has_ended(const started_tool &tool) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(tool.pid), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == tool.pid;
}

bool still_running_after(const started_tool &tool, int wait_ms) {
  const auto deadline = steady::now() + std::chrono::milliseconds(wait_ms);
  do {
    if (has_ended(tool))
      return false;
    usleep(5000);
  } while (remaining_ms(deadline) > 0);
  return true;
}

finished_tool finish_tool(const started_tool &tool, std::string output_so_far,
                          int timeout_ms) {
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
  finished_tool result{status_timed_out, std::move(output_so_far)};
  bool output_open = true;
  int wait_status = 0;
  pid_t done = 0;
  while ((done = waitpid(tool.pid, &wait_status, WNOHANG)) == 0 &&
         remaining_ms(deadline) > 0) {
    if (output_open)
      output_open = read_some(tool.output, result.output, 10);
    else
      usleep(2000);
  }
  if (done == 0) {
    kill(tool.pid, SIGKILL);
    waitpid(tool.pid, &wait_status, 0);
  } else if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    result.status = -WTERMSIG(wait_status);
  }
  // Whatever is left in the pipe was written before the end.
  while (output_open) {
    pollfd ready = {tool.output, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0)
      break;
    output_open = read_some(tool.output, result.output, 0);
  }
  close(tool.output);
  return result;
}

int open_fifo_for_writing(const std::string &path, int timeout_ms,
                          const started_tool *reader) {
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      if (fcntl(fd, F_SETFL, 0) == 0)
        return fd;
      close(fd);
      return -1;
    }
    if (errno != ENXIO || remaining_ms(deadline) == 0 ||
        (reader != nullptr && has_ended(*reader)))
      return -1;
    usleep(1000);
  }
}

std::string read_bytes(int fd, std::size_t size, int timeout_ms,
                       const started_tool *writer) {
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
  std::string got;
  while (got.size() < size && remaining_ms(deadline) > 0) {
    pollfd ready = {fd, POLLIN, 0};
    const int wait_ms = writer != nullptr ? std::min(remaining_ms(deadline), 10)
                                          : remaining_ms(deadline);
    const int polled = poll(&ready, 1, wait_ms);
    if (polled == 0 && writer != nullptr && !has_ended(*writer))
      continue;
    if (polled <= 0)
      break;
    char chunk[4096];
    const ssize_t n =
        read(fd, chunk, std::min(sizeof chunk, size - got.size()));
    if (n > 0)
      got.append(chunk, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      break; // a FIFO's poll waits for a first writer: this is the end
  }
  return got;
}

// A new pseudo-terminal, or {-1, -1} with what failed in reason.
static terminal open_terminal(std::string &reason) {
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0) {
    reason = std::string("/dev/ptmx: ") + std::strerror(errno);
    return {-1, -1};
  }
  const char *name = grantpt(controller) == 0 && unlockpt(controller) == 0
                         ? ptsname(controller)
                         : nullptr;
  const int device = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (device < 0) {
    reason = std::string(name != nullptr ? name : "grantpt") + ": " +
             std::strerror(errno);
    close(controller);
    return {-1, -1};
  }
  return {controller, device};
}

terminal open_terminal() {
  std::string reason;
  return open_terminal(reason);
}

std::string why_no_terminal() {
  std::string reason;
  const terminal tty = open_terminal(reason);
  if (tty.controller >= 0)
    close_terminal(tty);
  return reason;
}

void close_terminal(const terminal &tty) {
  close(tty.device);
  close(tty.controller);
}

bool same_settings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// A job started after the tool, which takes the terminal's foreground and
// sleeps there until killed.
static pid_t start_newer_job(const terminal &tty) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    for (;;)
      pause();
  }
  setpgid(job, job);
  tcsetpgrp(tty.device, job);
  return job;
}

// The leader of the job's session: starts the tool, in the foreground or
// not, and reports its pid, then every change of its state until it has
// ended, and carries out fg and bg as they come.
[[noreturn]] static void lead_job(const std::vector<std::string> &command,
                                  const std::string &folder,
                                  const terminal &tty, bool in_foreground,
                                  const child_setup &setup, int output_fd,
                                  int changes_fd, int commands_fd) {
  setsid();
  ioctl(tty.device, TIOCSCTTY, 0);
  // A process that is not in the foreground may make a group so only while
  // SIGTTOU is ignored. The tool gets the default back: exec would keep it
  // ignored.
  signal(SIGTTOU, SIG_IGN);
  pid_t background = -1;
  if (!setup.background_job.empty()) {
    background = fork();
    if (background == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_DFL);
      close(changes_fd);
      close(commands_fd);
      exec_in_child(setup.background_job, folder, tty.device, output_fd,
                    {false, false, setup.environment, false});
    }
    setpgid(background, background);
  }
  const pid_t tool = fork();
  if (tool == 0) {
    setpgid(0, 0);
    if (in_foreground)
      tcsetpgrp(tty.device, getpid());
    signal(SIGTTOU, SIG_DFL);
    close(changes_fd);
    close(commands_fd);
    exec_in_child(command, folder, tty.device, output_fd,
                  {false, setup.as_nobody, setup.environment, false});
  }
  setpgid(tool, tool);
  if (in_foreground)
    tcsetpgrp(tty.device, tool);
  if (write(changes_fd, &tool, sizeof tool) != sizeof tool)
    _exit(1);
  pid_t newer_job = -1;
  for (;;) {
    pollfd command_ready = {commands_fd, POLLIN, 0};
    char order = 0;
    ssize_t got = 0;
    if (poll(&command_ready, 1, 5) > 0 &&
        (got = read(commands_fd, &order, 1)) == 0) {
      // The test has gone (it failed hard): so does its job.
      kill(-tool, SIGKILL);
      _exit(1);
    }
    if (got == 1) {
      if (order == 'n') {
        newer_job = start_newer_job(tty);
        continue;
      }
      if (order == 'f')
        tcsetpgrp(tty.device, tool);
      kill(-tool, SIGCONT);
    }
    int status = 0;
    const pid_t changed =
        waitpid(tool, &status, WNOHANG | WUNTRACED | WCONTINUED);
    if (changed < 0 && errno != EINTR)
      _exit(1);
    if (changed != tool)
      continue;
    if (WIFSTOPPED(status) && !setup.foreground_kept)
      tcsetpgrp(tty.device, getpgrp());
    if (write(changes_fd, &status, sizeof status) != sizeof status)
      _exit(1);
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (newer_job > 0)
        kill(newer_job, SIGKILL);
      if (background > 0)
        kill(background, SIGKILL);
      _exit(0);
    }
  }
}

terminal_job start_terminal_job(const std::vector<std::string> &command,
                                const std::string &folder, const terminal &tty,
                                bool in_foreground, const child_setup &setup) {
  int output_pipe[2];
  int changes_pipe[2];
  int commands_pipe[2];
  if (pipe(output_pipe) != 0 || pipe(changes_pipe) != 0 ||
      pipe(commands_pipe) != 0)
    std::abort();
  const pid_t leader = fork();
  if (leader == 0) {
    close(output_pipe[0]);
    close(changes_pipe[0]);
    close(commands_pipe[1]);
    lead_job(command, folder, tty, in_foreground, setup, output_pipe[1],
             changes_pipe[1], commands_pipe[0]);
  }
  close(output_pipe[1]);
  close(changes_pipe[1]);
  close(commands_pipe[0]);
  terminal_job job{
      {-1, output_pipe[0]}, leader, changes_pipe[0], commands_pipe[1]};
  pid_t tool = -1;
  pollfd ready = {job.changes, POLLIN, 0};
  if (poll(&ready, 1, 20000) > 0 &&
      read(job.changes, &tool, sizeof tool) == sizeof tool)
    job.tool.pid = tool;
  return job;
}

int next_change(const terminal_job &job, int timeout_ms) {
  pollfd ready = {job.changes, POLLIN, 0};
  int status = -1;
  if (poll(&ready, 1, timeout_ms) <= 0 ||
      read(job.changes, &status, sizeof status) != sizeof status)
    return -1;
  return status;
}

static void order_job(const terminal_job &job, char order) {
  if (write(job.commands, &order, 1) != 1)
    std::abort();
}

void continue_in_foreground(const terminal_job &job) { order_job(job, 'f'); }

void continue_in_background(const terminal_job &job) { order_job(job, 'b'); }

void start_a_newer_job(const terminal_job &job) { order_job(job, 'n'); }

void end_terminal_job(const terminal_job &job) {
  if (job.tool.pid > 0)
    kill(job.tool.pid, SIGKILL);
  waitpid(job.leader, nullptr, 0);
  close(job.changes);
  close(job.commands);
  close(job.tool.output);
}

// Runs the command with standard_input in a pipe, closed behind it or kept
// open until the command has ended.
static finished_tool
run_with_input_pipe(const std::vector<std::string> &command,
                    const std::string &folder,
                    const std::string &standard_input, bool keep_open,
                    const child_setup &setup) {
  int input_pipe[2];
  if (pipe(input_pipe) != 0)
    std::abort();
  // Small inputs only: the pipe holds them before the tool has started.
  if (write(input_pipe[1], standard_input.data(), standard_input.size()) !=
      static_cast<ssize_t>(standard_input.size()))
    std::abort();
  if (!keep_open)
    close(input_pipe[1]);
  const started_tool started =
      start_tool(command, folder, input_pipe[0], setup);
  close(input_pipe[0]);
  finished_tool result = finish_tool(started, "", 20000);
  if (keep_open)
    close(input_pipe[1]);
  return result;
}

finished_tool run_command(const std::vector<std::string> &command,
                          const std::string &folder,
                          const std::string &standard_input,
                          const child_setup &setup) {
  return run_with_input_pipe(command, folder, standard_input, false, setup);
}

finished_tool run_tool(const std::string &tool,
                       const std::vector<std::string> &args,
                       const std::string &folder,
                       const std::string &standard_input) {
  return run_command(tool_command(tool, args), folder, standard_input);
}

finished_tool run_tool_with_open_input(const std::string &tool,
                                       const std::vector<std::string> &args,
                                       const std::string &folder,
                                       const std::string &standard_input) {
  return run_with_input_pipe(tool_command(tool, args), folder, standard_input,
                             true, {});
}

finished_tool
run_command_with_open_input(const std::vector<std::string> &command,
                            const std::string &folder,
                            const child_setup &setup) {
  return run_with_input_pipe(command, folder, "", true, setup);
}
