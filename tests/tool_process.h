// Runs a tool as a real process in a folder of its own, with a standard
// input of the test's choosing, and collects its standard output and exit
// status. Every wait has a deadline, so a tool that hangs fails the test
// instead of stopping the suite.
#ifndef TESTS_TOOL_PROCESS_H
#define TESTS_TOOL_PROCESS_H

#include <string>
#include <vector>

#include <sys/types.h>
#include <termios.h>

// The exit status a run gets when it had to be killed at its deadline.
constexpr int status_timed_out = -1000;

// The exit statuses of a child that never became the command: it could not
// become nobody, could not enter its folder or take its descriptors, or
// could not start the command.
constexpr int status_not_nobody = 125;
constexpr int status_not_set_up = 126;
constexpr int status_not_started = 127;

struct started_tool {
  pid_t pid;
  int output; // read end of the tool's standard output
};

struct finished_tool {
  int status; // exit status, -signal when killed, or status_timed_out
  std::string output;
};

// The bytes of a hexadecimal text such as "12 34 FF".
std::string bytes(const std::string &hex);

// A new empty folder, removed with everything in it by remove_folder.
std::string make_folder();
void remove_folder(const std::string &folder);

void write_file(const std::string &path, const std::string &contents);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

// A path given relative to the folder of the running test binary: the
// tools and the fault library are named that way, so that the binary holds
// no folder of the build's.
std::string beside_test_binary(const std::string &relative);

// The launcher's words, empty when the tools run by themselves.
std::vector<std::string> tool_launcher();

// Whether the tools run as programs of this machine, as the tests do: with
// no launcher, and of the tests' own ELF machine and class (not i386 tools
// beside amd64 tests), so that /proc tells of them in the tests' terms.
bool tools_run_natively();

// Whether the named tool is a 64-bit ELF program (by its header's class).
bool tool_is_64_bit(const std::string &tool);

// The command line that starts the named tool: an optional launcher (an
// emulator), the tool's path, then the arguments.
std::vector<std::string> tool_command(const std::string &tool,
                                      const std::vector<std::string> &args);

// The same, with the tool copied into folder first, for a user who may not
// pass through the folders of the build.
std::vector<std::string>
copied_tool_command(const std::string &tool, const std::string &folder,
                    const std::vector<std::string> &args);

// How the child is set up before the command starts.
struct child_setup {
  bool as_terminal = false; // input_fd is the terminal of a new session
  bool as_nobody = false;   // run as user and group 65534 (root only)
  std::vector<std::string> environment; // NAME=value, added
  bool output_on_terminal = false;      // standard output is input_fd too
  bool output_reader_gone = false; // standard output is a pipe nobody reads
  bool output_hung_up = false;     // a terminal whose controller has closed
  bool output_unconnected = false; // a socket that was never connected
  // Of a terminal job: a command that the leader starts first, as a job of
  // its own in the terminal's background, and kills when the tool ends.
  std::vector<std::string> background_job = {};
  // Of a terminal job: the leader leaves the foreground with the job when
  // it stops, as a shell does not when the stop comes from elsewhere.
  bool foreground_kept = false;
};

// Starts the command in folder with standard input read from input_fd (which
// the caller keeps), or closed when input_fd is -1.
started_tool start_tool(const std::vector<std::string> &command,
                        const std::string &folder, int input_fd,
                        const child_setup &setup = {});

// Reads the tool's output until it holds text, or the deadline passes.
std::string read_output_until(const started_tool &tool, const std::string &text,
                              int timeout_ms);

// True while the process is still running after waiting for it this long.
bool still_running_after(const started_tool &tool, int wait_ms);

// Waits for the end of the process, at most timeout_ms, then kills it.
finished_tool finish_tool(const started_tool &tool, std::string output_so_far,
                          int timeout_ms);

// Opens the FIFO for writing once a reader has it open, waiting at most
// timeout_ms, or until the tool that is to read it has ended; -1 when no
// reader comes. The descriptor blocks.
int open_fifo_for_writing(const std::string &path, int timeout_ms,
                          const started_tool *reader = nullptr);

// Reads up to size bytes, until the end or the deadline, or until the tool
// that is to write them has ended; also from a descriptor that does not
// block, such as a FIFO opened before its writer.
std::string read_bytes(int fd, std::size_t size, int timeout_ms,
                       const started_tool *writer = nullptr);

// A pseudo-terminal: the controller is the keyboard and screen's end, the
// device the tool's.
struct terminal {
  int controller;
  int device;
};

// A new pseudo-terminal, or {-1, -1}. close_terminal closes both ends.
terminal open_terminal();
// Why no pseudo-terminal opens here (a chroot whose /dev/pts is not the one
// that /dev/ptmx serves, a container without one), or "" when one does.
std::string why_no_terminal();
void close_terminal(const terminal &tty);

bool same_settings(const termios &a, const termios &b);

// A tool started as a shell starts a job: a process of the test leads the
// terminal's session, as a shell does, and runs the tool in a process group
// of its own, in the terminal's foreground or (as with &) in the background.
// Like a shell, the leader takes the foreground back when the job stops,
// and continues it in the foreground (fg) or the background (bg) when told.
// It reports each change of the tool's state.
struct terminal_job {
  started_tool tool;
  pid_t leader;
  int changes;  // read end: each change, as the int status of waitpid
  int commands; // write end: 'f' for fg, 'b' for bg
};

// Of the setup, only the environment, running as nobody, the background
// job and the foreground kept count: the job is on the terminal.
terminal_job start_terminal_job(const std::vector<std::string> &command,
                                const std::string &folder, const terminal &tty,
                                bool in_foreground = true,
                                const child_setup &setup = {});

// The job's next change of state (a waitpid status), or -1 when none comes
// within timeout_ms.
int next_change(const terminal_job &job, int timeout_ms);

// A newer job of the shell takes the terminal's foreground, while the tool
// stays stopped or in the background; it ends with the tool's job.
void start_a_newer_job(const terminal_job &job);

// What a shell's fg and bg do: the first gives the job the terminal's
// foreground, then both continue it.
void continue_in_foreground(const terminal_job &job);
void continue_in_background(const terminal_job &job);

// Collects the job's leader and closes what the job held.
void end_terminal_job(const terminal_job &job);

// Runs the command in folder with standard_input as its whole standard
// input.
finished_tool run_command(const std::vector<std::string> &command,
                          const std::string &folder,
                          const std::string &standard_input = "",
                          const child_setup &setup = {});

// Runs the tool in folder with standard_input as its whole standard input.
finished_tool run_tool(const std::string &tool,
                       const std::vector<std::string> &args,
                       const std::string &folder,
                       const std::string &standard_input = "");

// Runs the tool with standard_input in a pipe that stays open until the tool
// has ended: a tool that reads beyond those bytes waits, and times out.
finished_tool run_tool_with_open_input(const std::string &tool,
                                       const std::vector<std::string> &args,
                                       const std::string &folder,
                                       const std::string &standard_input);

// The same for any command, with an empty standard input that stays open.
finished_tool
run_command_with_open_input(const std::vector<std::string> &command,
                            const std::string &folder,
                            const child_setup &setup = {});

#endif
