// Runs side by side on one terminal take it in turns, whatever names their
// standard input gives it, and never wait for a run on another terminal:
// each waits for a key of its own, a key typed as the turn passes counts,
// a run stopped or killed holding the terminal lets the next one take it,
// and the terminal ends as it was.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "terminal_test.h"

namespace {

// The processor time that the process has used so far, in clock ticks, or
// -1 when /proc cannot tell.
long processor_ticks(pid_t pid) {
  std::istringstream fields(stat_from_state(pid));
  std::string field;
  long user = -1;
  long system = -1;
  // The state is the third field of the line, utime the 14th, stime the 15th.
  for (int at = 3; at <= 15 && fields >> field; ++at) {
    if (at == 14)
      user = std::stol(field);
    if (at == 15)
      system = std::stol(field);
  }
  return user >= 0 && system >= 0 ? user + system : -1;
}

// A node as /proc/locks names it: the device of its file system, then its
// inode number.
std::string node_of(const std::string &path) {
  struct stat node;
  if (stat(path.c_str(), &node) != 0)
    return "";
  char name[64];
  std::snprintf(name, sizeof name, "%02x:%02x:%llu", major(node.st_dev),
                minor(node.st_dev),
                static_cast<unsigned long long>(node.st_ino));
  return name;
}

// The nodes that the process holds a record lock on.
std::vector<std::string> locks_held_by(pid_t pid) {
  std::istringstream lines(read_file("/proc/locks"));
  std::vector<std::string> nodes;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number, kind, advisory, access, holder, node;
    words >> number >> kind;
    if (kind == "->") // a lock waited for, not held
      continue;
    if (words >> advisory >> access >> holder >> node &&
        holder == std::to_string(pid))
      nodes.push_back(node);
  }
  return nodes;
}

// Runs side by side as one foreground job of a terminal.
class TerminalTurns : public WaitForKey {
protected:
  void TearDown() override {
    // The runs outlive the job's shell that the fixture kills.
    for (int n = 1; n <= started_runs; ++n) {
      const std::string pid = read_file(path("pid-" + std::to_string(n)));
      if (!pid.empty() && run_status(folder, n).empty())
        kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
    WaitForKey::TearDown();
  }

  // Starts the runs on a terminal of the case's own and waits until each
  // shows its report, the first in its one-key mode. Staggered, each run
  // after the first starts once the one before it has shown its report, so
  // that the first holds the terminal.
  void start_runs(const std::vector<side_by_side_run> &runs, bool staggered,
                  child_setup setup = {}) {
    for (int n = 1; n <= 20; ++n)
      for (const char *file : {"pid-", "status-", "go-"})
        unlink(path(file + std::to_string(n)).c_str());
    if (waiting.tty.controller < 0)
      open_odd_terminal();
    const std::string script =
        side_by_side_script(runs, staggered, setup.environment);
    waiting.job = start_terminal_job(in_shell(script, "pairshift", {}), folder,
                                     waiting.tty, true, setup);
    started = true;
    started_runs = static_cast<int>(runs.size());
    ASSERT_GT(waiting.job.tool.pid, 0);
    screen = "";
    for (int n = 1; n <= started_runs; ++n) {
      ASSERT_TRUE(until_run_shown(waiting.tty, folder, n, screen));
      if (staggered && n < started_runs)
        write_file(path("go-" + std::to_string(n + 1)), "");
    }
    ASSERT_TRUE(in_key_mode(waiting.tty));
  }

  // Types a key, and expects it to end exactly one more run within the
  // time, and no other run to end in the 0.6 s after it.
  void expect_key_ends_one_run(int ended_before) {
    type("k");
    EXPECT_TRUE(
        until_runs_ended(folder, started_runs, ended_before + 1, 20000));
    usleep(600000);
    EXPECT_EQ(runs_ended(folder, started_runs), ended_before + 1);
  }

  // The job's shell ends once every run has.
  void expect_job_ended() {
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 0) << change;
    started = false;
  }

  std::string screen; // what the terminal has shown so far
  int started_runs = 0;
};

// Runs side by side in one foreground job take the terminal in turns,
// whatever names of it their standard inputs give: the terminal read-write
// by its own name, /dev/tty (as `xargs -o` and `parallel --tty` give it),
// its own name read-only, or a mix of them. Every report shows at once,
// each key ends one run, and the next takes the terminal for a key of its
// own, in one-key mode; the terminal ends as it was, no key echoed. The
// turn is locked on the terminal's own node, never on /dev/tty, which every
// terminal of the machine shares.
TEST_F(TerminalTurns, RunsSideBySideTakeTheTerminalInTurns) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  const side_by_side_run read_write = {"<&3"};
  const side_by_side_run dev_tty = {"< /dev/tty"};
  const side_by_side_run read_only = {"< \"$(tty <&3)\""};
  struct turns_case {
    const char *name;
    std::vector<side_by_side_run> runs;
  };
  const turns_case cases[] = {
      {"two runs, read-write", {read_write, read_write}},
      {"three runs, read-write", {read_write, read_write, read_write}},
      {"three runs, /dev/tty", {dev_tty, dev_tty, dev_tty}},
      {"read-write and /dev/tty", {read_write, dev_tty}},
      {"/dev/tty and its own name read-only", {dev_tty, read_only}},
  };
  for (const turns_case &c : cases) {
    SCOPED_TRACE(c.name);
    const bool through_dev_tty = std::any_of(
        c.runs.begin(), c.runs.end(),
        [](const side_by_side_run &r) { return r.input == "< /dev/tty"; });
    if (through_dev_tty && !tools_see_behind_dev_tty(folder)) {
      std::cout << "left out \"" << c.name << "\": " << no_device_behind_dev_tty
                << "\n";
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(start_runs(c.runs, false));
    const std::string own_node = node_of(ttyname(waiting.tty.device));
    for (int key = 1; key <= started_runs; ++key) {
      SCOPED_TRACE("key " + std::to_string(key));
      ASSERT_TRUE(in_key_mode(waiting.tty));
      if (tool_launcher().empty()) {
        int holders = 0;
        for (int n = 1; n <= started_runs; ++n)
          if (run_status(folder, n).empty())
            for (const std::string &node : locks_held_by(run_pid(folder, n))) {
              EXPECT_EQ(node, own_node) << "run " << n;
              ++holders;
            }
        EXPECT_EQ(holders, 1) << "runs that hold the turn";
      }
      expect_key_ends_one_run(key - 1);
    }
    for (int n = 1; n <= started_runs; ++n)
      EXPECT_EQ(run_status(folder, n), "66\n") << "run " << n;
    expect_job_ended();
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    EXPECT_EQ(left_on_terminal(), "") << "a key was echoed or left";
    end_case();
  }
}

// A continue sent to the whole job (kill -CONT) leaves the turns as they
// are: only the run that holds the terminal shows its report again, and
// each key still ends one run.
TEST_F(TerminalTurns, AContinueToTheJobShowsOnlyTheHoldersReportAgain) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("valgrind does not always pass SIGCONT on to the tool");
  ASSERT_NO_FATAL_FAILURE(start_runs({{}, {}, {}}, true));
  ASSERT_EQ(kill(-waiting.job.tool.pid, SIGCONT), 0);
  const std::string again = "\r\n" + shown_report_of_run(1);
  EXPECT_EQ(screen_shows(waiting.tty, "never", 1000), again);
  for (int key = 1; key <= 3; ++key)
    expect_key_ends_one_run(key - 1);
  expect_job_ended();
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
}

// The run that holds the terminal, stopped by SIGSTOP, which it cannot see,
// keeps its turn: a key then ends neither run, and the run that waits for
// its turn uses almost no processor time meanwhile (a wait that tried for
// the turn without rest would use all of it; under a launcher the time is
// the launcher's too, and is not counted). Continued, the holder takes the
// key typed for it. The same with standard input the terminal by its own
// name read-only.
TEST_F(TerminalTurns, ARunStoppedBySigstopKeepsItsTurn) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  for (const char *input : {"<&3", "< \"$(tty <&3)\""}) {
    SCOPED_TRACE(input);
    ASSERT_NO_FATAL_FAILURE(start_runs({{input}, {input}}, true));
    const pid_t holder = run_pid(folder, 1);
    const pid_t waiter = run_pid(folder, 2);
    ASSERT_GT(waiter, 0);
    ASSERT_NO_FATAL_FAILURE(signal_run(folder, 1, SIGSTOP));
    ASSERT_TRUE(until_state(holder, "T", 20000));
    const long ticks_before = processor_ticks(waiter);
    type("k");
    usleep(2000000);
    const long ticks_used = processor_ticks(waiter) - ticks_before;
    EXPECT_EQ(runs_ended(folder, 2), 0) << "a key ended a run that waits";
    if (tool_launcher().empty()) {
      EXPECT_GE(ticks_before, 0);
      // Two seconds are 2 * CLK_TCK ticks: a tenth of them is much more than
      // twenty tries a second take, and much less than a wait without rest.
      EXPECT_LT(ticks_used, sysconf(_SC_CLK_TCK) / 5)
          << "the run that waits for its turn used the processor";
    }
    ASSERT_NO_FATAL_FAILURE(signal_run(folder, 1, SIGCONT));
    EXPECT_TRUE(until_runs_ended(folder, 2, 1, 20000));
    EXPECT_EQ(run_status(folder, 1), "66\n");
    expect_key_ends_one_run(1);
    expect_job_ended();
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    end_case();
  }
}

// The holder stopped by Ctrl-Z's signal (SIGTSTP, sent to it alone here,
// within a job of a job-control shell) gives the terminal and the turn
// back: the other run takes the terminal, and its key ends it. Continued,
// the first takes the terminal again, shows its report again, and its key
// ends it.
TEST_F(TerminalTurns, ARunStoppedByCtrlZPassesTheTurnOn) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  for (const char *input : {"<&3", "< \"$(tty <&3)\""}) {
    SCOPED_TRACE(input);
    ASSERT_NO_FATAL_FAILURE(start_runs({{input}, {input}}, true));
    const pid_t holder = run_pid(folder, 1);
    ASSERT_NO_FATAL_FAILURE(signal_run(folder, 1, SIGTSTP));
    ASSERT_TRUE(until_state(holder, "T", 20000));
    ASSERT_TRUE(in_key_mode(waiting.tty));
    expect_key_ends_one_run(0);
    EXPECT_EQ(run_status(folder, 2), "66\n");
    ASSERT_NO_FATAL_FAILURE(signal_run(folder, 1, SIGCONT));
    const std::string again = "\r\n" + shown_report_of_run(1);
    EXPECT_NE(screen_shows(waiting.tty, again, 20000).find(again),
              std::string::npos);
    ASSERT_TRUE(in_key_mode(waiting.tty));
    expect_key_ends_one_run(1);
    expect_job_ended();
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    end_case();
  }
}

// A holder killed by SIGKILL gives nothing back: the kernel frees its turn
// but not the terminal's settings. The next run in turn finds the dead
// run's one-key mode and gives the terminal back in line mode, with echo
// and flow control, not in that mode; each waiting run ends with a key of
// its own.
TEST_F(TerminalTurns, AKilledHoldersOneKeyModeDoesNotOutliveItsTurn) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  ASSERT_NO_FATAL_FAILURE(start_runs({{}, {}, {}}, true));
  ASSERT_NO_FATAL_FAILURE(signal_run(folder, 1, SIGKILL));
  ASSERT_TRUE(until_runs_ended(folder, 3, 1, 20000));
  EXPECT_EQ(run_status(folder, 1), "137\n");
  ASSERT_TRUE(in_key_mode(waiting.tty));
  expect_key_ends_one_run(1);
  ASSERT_TRUE(in_key_mode(waiting.tty));
  expect_key_ends_one_run(2);
  expect_job_ended();
  const termios after = settings_of(waiting.tty);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | IEXTEN),
            static_cast<tcflag_t>(ICANON | ECHO | IEXTEN));
  EXPECT_NE(after.c_iflag & IXON, 0U);
  EXPECT_EQ(after.c_cc[VINTR], waiting.before.c_cc[VINTR]);
}

// Keys typed quickly are not lost between turns: two runs get two keys in
// one write once both reports show, and twenty get a key each, 1 ms apart.
// Every run ends, none waits on.
TEST_F(TerminalTurns, KeysTypedAtOnceEndAsManyRuns) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  ASSERT_NO_FATAL_FAILURE(start_runs({{}, {}}, false));
  type("kk");
  EXPECT_TRUE(until_runs_ended(folder, 2, 2, 20000));
  expect_job_ended();
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
  EXPECT_EQ(left_on_terminal(), "") << "a key was echoed or left";
  end_case();

  ASSERT_NO_FATAL_FAILURE(start_runs(std::vector<side_by_side_run>(20), false));
  for (int key = 0; key < 20; ++key) {
    type("k");
    usleep(1000);
  }
  EXPECT_TRUE(until_runs_ended(folder, 20, 20, 60000))
      << runs_ended(folder, 20) << " of 20 runs ended";
  expect_job_ended();
}

// A run that cannot put its one-key mode in (every tcsetattr fails) gives
// the turn up and waits in line mode: the other run takes the terminal, and
// a key is not echoed and ends one of the two; Enter ends the other.
TEST_F(TerminalTurns, ARunThatCannotSetTheTerminalLeavesItsTurn) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_WITHOUT_FAULT_LIBRARY();
  ASSERT_NO_FATAL_FAILURE(start_runs(
      {{"<&3", fault_environment(folder, {"SHIFTTOOLS_FAIL_TCSETATTR=EIO"})},
       {}},
      true));
  EXPECT_TRUE(made_fault(folder, "tcsetattr failed"));
  type("k");
  EXPECT_TRUE(until_runs_ended(folder, 2, 1, 20000));
  EXPECT_EQ(screen_shows(waiting.tty, "never", 300), "") << "k was echoed";
  type("\r");
  EXPECT_TRUE(until_runs_ended(folder, 2, 2, 20000));
  expect_job_ended();
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
}

// Once its turn has come, the second run ends at once on SIGTERM, with the
// terminal given back: while it takes the terminal (each tcsetattr held a
// second), or after.
TEST_F(TerminalTurns, ASigtermAtTheNextRunsTurnGivesTheTerminalBack) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_WITHOUT_FAULT_LIBRARY();
  for (const bool while_taking : {true, false}) {
    SCOPED_TRACE(while_taking ? "while it takes the terminal" : "after");
    std::vector<std::string> delayed;
    if (while_taking)
      delayed =
          fault_environment(folder, {"SHIFTTOOLS_DELAY_TCSETATTR_MS=1000"});
    ASSERT_NO_FATAL_FAILURE(start_runs({{}, {"<&3", delayed}}, true));
    expect_key_ends_one_run(0);
    if (while_taking) {
      ASSERT_TRUE(faults_reach("tcsetattr delayed", 1));
    } else {
      ASSERT_TRUE(in_key_mode(waiting.tty));
    }
    ASSERT_NO_FATAL_FAILURE(signal_run(folder, 2, SIGTERM));
    EXPECT_TRUE(until_runs_ended(folder, 2, 2, while_taking ? 5000 : 2000));
    EXPECT_EQ(run_status(folder, 2), "143\n");
    expect_job_ended();
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    end_case();
  }
}

// Ctrl-C's signal ends a run that waits for its turn at once; the holder
// waits on, and its key ends it.
TEST_F(TerminalTurns, ARunThatWaitsForItsTurnEndsOnSigint) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  ASSERT_NO_FATAL_FAILURE(start_runs({{}, {}}, true));
  ASSERT_NO_FATAL_FAILURE(signal_run(folder, 2, SIGINT));
  EXPECT_TRUE(until_runs_ended(folder, 2, 1, 2000));
  EXPECT_EQ(run_status(folder, 2), "130\n");
  EXPECT_TRUE(run_status(folder, 1).empty());
  ASSERT_TRUE(in_key_mode(waiting.tty));
  expect_key_ends_one_run(1);
  expect_job_ended();
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
}

// A lock that the system will not give (ENOLCK, EINVAL), where another
// holder is not the reason, means no turns: the run takes the terminal as a
// run alone does, tries the lock once, never again and again, and one key
// ends it.
TEST_F(TerminalTurns, ALockThatCannotBeHadMeansNoTurns) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_WITHOUT_FAULT_LIBRARY();
  for (const char *failure : {"ENOLCK", "EINVAL"}) {
    SCOPED_TRACE(failure);
    start_waiting(
        true, fault_environment(
                  folder, {std::string("SHIFTTOOLS_FAIL_LOCK=") + failure}));
    usleep(300000);
    EXPECT_EQ(faults_made(folder, "lock failed"), 1);
    type("k");
    expect_ended_by_key();
    end_case();
  }
}

// Runs on two terminals never wait for each other, though both have
// /dev/tty as their standard input (one node for every terminal of the
// machine): each takes its own terminal at once, and a key on either ends
// that run alone. The same with the other terminal's run as another user,
// its pseudo-terminal given to that user as a login gives it.
TEST_F(TerminalTurns, RunsOnTwoTerminalsNeverWaitForEachOther) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  if (!tools_see_behind_dev_tty(folder))
    GTEST_SKIP() << no_device_behind_dev_tty;
  for (const bool other_user : {false, true}) {
    SCOPED_TRACE(other_user ? "the other run as nobody" : "one user");
    if (other_user && geteuid() != 0) {
      std::cout << "skipped the row of another user: only root runs a tool "
                   "as nobody\n";
      continue;
    }
    // The other run's job: a second terminal, and a copy of the tool that
    // nobody can run, in a folder that nobody can enter.
    waiting_job other{open_terminal(), {}, {}};
    ASSERT_GE(other.tty.device, 0);
    child_setup setup;
    std::vector<std::string> command =
        tool_command("pairshift", {"0", "missing-other.bin", "out-other.bin"});
    if (other_user) {
      ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
      ASSERT_EQ(fchown(other.tty.device, 65534, static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(fchmod(other.tty.device, 0620), 0);
      command = copied_tool_command(
          "pairshift", folder, {"0", "missing-other.bin", "out-other.bin"});
      setup.as_nobody = true;
    }
    other.before = settings_of(other.tty);
    const std::vector<std::string> shell = {"/bin/sh", "-c",
                                            "exec \"$@\" < /dev/tty", "sh"};
    std::vector<std::string> other_command = shell;
    other_command.insert(other_command.end(), command.begin(), command.end());
    other.job =
        start_terminal_job(other_command, folder, other.tty, true, setup);
    ASSERT_GT(other.job.tool.pid, 0);
    const std::string other_report =
        as_shown(input_message("missing-other.bin"));
    std::string other_screen;
    int other_end = -1;
    for (int waited = 0; waited < 20000 &&
                         other_screen.find(other_report) == std::string::npos &&
                         other_end == -1;
         waited += 50) {
      other_screen += read_bytes(other.tty.controller, 4096, 45);
      other_end = next_change(other.job, 5);
    }
    if (other_user && WIFEXITED(other_end) &&
        WEXITSTATUS(other_end) == status_not_set_up) {
      std::cout << "left out the row of another user: nobody cannot run the "
                   "tool in "
                << folder << "\n";
      end_terminal_job(other.job);
      close_terminal(other.tty);
      continue;
    }
    ASSERT_EQ(other_end, -1) << "the other run ended at once";
    EXPECT_NE(other_screen.find(other_report), std::string::npos);
    EXPECT_TRUE(in_key_mode(other.tty));
    // This terminal's run, once the other one holds its own: each locks
    // its terminal's own node, not /dev/tty.
    start_waiting(true, {}, true, shell);
    EXPECT_EQ(locks_held_by(other.job.tool.pid),
              std::vector<std::string>{node_of(ttyname(other.tty.device))});
    EXPECT_EQ(locks_held_by(waiting.job.tool.pid),
              std::vector<std::string>{node_of(ttyname(waiting.tty.device))});
    ASSERT_EQ(write(other.tty.controller, "k", 1), 1);
    other_end = next_change(other.job, 20000);
    EXPECT_TRUE(WIFEXITED(other_end) && WEXITSTATUS(other_end) == 66)
        << other_end;
    EXPECT_TRUE(same_settings(settings_of(other.tty), other.before));
    EXPECT_TRUE(still_waiting()) << "a key on the other terminal ended it";
    type("k");
    expect_ended_by_key();
    end_terminal_job(other.job);
    close_terminal(other.tty);
    end_case();
  }
}

// A run whose terminal's own node cannot be opened (another user's
// pseudo-terminal, of mode 0620, behind `sudo -u other ... < /dev/tty`; a
// chroot without /dev/pts) takes no turns, and locks nothing, least of all
// /dev/tty: its report shows through /dev/tty, and a key ends it.
TEST_F(TerminalTurns, ARunThatCannotOpenItsTerminalsNodeTakesNoTurns) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_WITHOUT_FAULT_LIBRARY();
  if (!tools_see_behind_dev_tty(folder))
    GTEST_SKIP() << no_device_behind_dev_tty;
  open_odd_terminal();
  start_waiting(
      true,
      fault_environment(folder, {std::string("SHIFTTOOLS_FAIL_OPEN=") +
                                 ttyname(waiting.tty.device)}),
      true, {"/bin/sh", "-c", "exec \"$@\" < /dev/tty", "sh"});
  EXPECT_TRUE(made_fault(folder, "open failed"));
  if (tool_launcher().empty()) {
    EXPECT_TRUE(locks_held_by(waiting.job.tool.pid).empty());
  }
  type("k");
  expect_ended_by_key();
}

// A run waiting as a job in the background (stopped at its read) holds up
// no run in the foreground: the foreground one's report shows, and its key
// ends it, with the terminal as it was.
TEST_F(TerminalTurns, ARunInTheBackgroundHoldsUpNoneInTheForeground) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  open_odd_terminal();
  child_setup setup;
  setup.background_job =
      tool_command("pairshift", {"0", "missing-behind.bin", "out.bin"});
  // The foreground run starts a second later, so that the background one has
  // mostly shown its report and stopped at its read by then.
  const std::string behind = as_shown(input_message("missing-behind.bin"));
  std::vector<std::string> command = {"/bin/sh", "-c", "sleep 1 && exec \"$@\"",
                                      "sh"};
  for (const std::string &word : tool_command("pairshift", missing_input_args))
    command.push_back(word);
  waiting.job = start_terminal_job(command, folder, waiting.tty, true, setup);
  started = true;
  ASSERT_GT(waiting.job.tool.pid, 0);
  std::string shown_behind = screen_shows(waiting.tty, behind, 20000);
  EXPECT_NE(shown_behind.find(behind), std::string::npos);
  const std::string shown = as_shown(missing_input_text);
  shown_behind += screen_shows(waiting.tty, shown, 20000);
  EXPECT_NE(shown_behind.find(shown), std::string::npos);
  ASSERT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
}

} // namespace
