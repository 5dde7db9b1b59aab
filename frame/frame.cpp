#include "frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

constexpr std::size_t stream_buffer_size = std::size_t{64} * 1024;

// Static, not on the stack: a run holds nothing else, and a small stack
// limit must not end it before it starts.
static char input_buffer[stream_buffer_size];
static char output_buffer[stream_buffer_size];

void fail_and_wait(std::FILE *report, const char *format, const char *path,
                   int status) {
  show_and_wait(report, format, path);
  std::exit(status);
}

// The first size bytes of the usage, with name in place of a %s among them.
static bool print_usage_part(const char *usage, std::size_t size,
                             const char *name) {
  const char *hole = std::strstr(usage, "%s");
  if (hole == nullptr || static_cast<std::size_t>(hole - usage) + 2 > size)
    return print_bytes(stdout, usage, size);
  const auto before = static_cast<std::size_t>(hole - usage);
  return print_bytes(stdout, usage, before) &&
         print_bytes(stdout, name, std::strlen(name)) &&
         print_bytes(stdout, hole + 2, size - before - 2);
}

// One line on standard error, in one write: "NAME: write error: REASON".
static void tell_write_error(const char *name, int failure) {
  char line[256];
  const int size = std::snprintf(line, sizeof line, "%s: write error: %s\n",
                                 name, std::strerror(failure));
  if (size > 0)
    (void)print_bytes(
        stderr, line,
        std::min(static_cast<std::size_t>(size), sizeof line - 1));
}

void answer_help_or_version(const char *argument, const char *usage,
                            const char *name) {
  const bool help = std::strcmp(argument, "--help") == 0;
  if (!help && std::strcmp(argument, "--version") != 0)
    return;
  const char *last =
      help ? std::strrchr(usage, '\n') : std::strchr(usage, '\n');
  const std::size_t size = last != nullptr
                               ? static_cast<std::size_t>(last - usage) + 1
                               : std::strlen(usage);
  // A file-size limit is a failed write here too; a reader that has gone
  // ends the tool by SIGPIPE, as it ends any program that prints.
  treat_file_size_limit_as_write_error();
  errno = 0;
  const bool printed =
      print_usage_part(usage, size, name) &&
      (!help || print_usage_part(help_ending, std::strlen(help_ending), name));
  if (printed)
    std::exit(exit_success);
  const int failure = errno;
  if (!reader_gone_without_a_signal())
    tell_write_error(name, failure != 0 ? failure : EIO);
  std::exit(exit_io_error);
}

// A stream that cannot be looked at is taken for what it was: neither file.
// Only a regular file or a block device counts as the input, as when the
// output is refused for being the input; the output is any object that its
// bytes go into, a pipe too.
static bool fit_for_report(std::FILE *stream, const tool_files &files) {
  file_identity identity;
  return !identify_stream(stream, identity) ||
         (!same_file(identity, files.input_file) &&
          !same_object(identity, files.output_file));
}

std::FILE *report_stream(const tool_files &files) {
  if (fit_for_report(stdout, files))
    return stdout;
  if (fit_for_report(stderr, files))
    return stderr;
  return nullptr;
}

// The output's identity is unknown when the tool did not open it, created it
// itself, or closed it before a failure showed. Then the file at its path is
// looked at instead, only to keep the report out of it.
static void look_at_output_path(tool_files &files, const char *output_path) {
  if (files.output_file.kind == file_kind::other)
    identify_path(output_path, files.output_file);
}

void open_tool_files(const char *input_path, const char *output_path,
                     tool_files &files) {
  files.input_file = {};
  files.output_file = {};
  files.input = open_input(input_path, files.input_file);
  // A file that exists but cannot be read still must not get the report,
  // nor the output that the run never opens.
  if (files.input == nullptr) {
    look_at_output_path(files, output_path);
    fail_and_wait(report_stream(files), input_message, input_path,
                  exit_no_input);
  }
  // Emptying the input itself would lose it before a byte of it is read.
  const opened_output output = open_output(files.input_file, output_path);
  // The wait holds no file open: the user may move or remove it meanwhile.
  if (output.outcome != output_opened) {
    (void)std::fclose(files.input);
    files.output_file = output.identity;
    look_at_output_path(files, output_path);
    fail_and_wait(report_stream(files),
                  output.outcome == output_is_input ? same_file_message
                                                    : output_message,
                  output_path, exit_cant_create);
  }
  files.output = output.stream;
  files.output_file = output.identity;
  // Given a null buffer, glibc keeps its own 4 KiB one: pass ours. A stream
  // that refuses it keeps its own buffer, which works as well.
  (void)std::setvbuf(files.input, input_buffer, _IOFBF, stream_buffer_size);
  (void)std::setvbuf(files.output, output_buffer, _IOFBF, stream_buffer_size);
  treat_file_size_limit_as_write_error();
}

void close_tool_files(tool_files &files, const char *input_path,
                      const char *output_path, bool report_follows) {
  const bool read_failed = stream_failed(files.input);
  // Nothing was written to the input, so closing it cannot lose data.
  (void)std::fclose(files.input);
  // The flush makes the writes that the close would make, so that a failed
  // one is known while the output is still open.
  const bool write_failed =
      stream_failed(files.output) || std::fflush(files.output) != 0;
  // A file that this run created has not been looked at yet; only a report
  // needs to know what it is, so only a report looks.
  if ((read_failed || write_failed || report_follows) &&
      files.output_file.kind == file_kind::other)
    (void)identify_stream(files.output, files.output_file);
  bool reader_gone = write_failed && reader_gone_without_a_signal();
  // What a stream holds after a failed write would land behind the hole.
  if (write_failed)
    drop_unwritten_output(files.output);
  const bool close_failed = std::fclose(files.output) != 0;
  reader_gone = reader_gone || (close_failed && reader_gone_without_a_signal());
  restore_file_size_limit_signal();
  // A reader that stops reading has what it wanted: no report, no wait.
  if (reader_gone)
    std::exit(exit_io_error);
  if (close_failed)
    look_at_output_path(files, output_path);
  if (read_failed)
    fail_and_wait(report_stream(files), read_error_message, input_path,
                  exit_io_error);
  if (write_failed || close_failed)
    fail_and_wait(report_stream(files), write_error_message, output_path,
                  exit_io_error);
}

static bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::int32_t parse_number(const char *text) {
  while (is_space(*text))
    ++text;
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-')
    ++text;
  // Unsigned arithmetic wraps where signed overflow would be undefined.
  std::uint32_t value = 0;
  for (; is_digit(*text); ++text)
    value = value * 10U + static_cast<std::uint32_t>(*text - '0');
  if (negative)
    value = 0U - value;
  // The 32 bits read as two's complement, with no signed overflow on the way.
  const auto low_bits = static_cast<std::int32_t>(value & 0x7FFFFFFFU);
  return (value & 0x80000000U) != 0 ? low_bits + INT32_MIN : low_bits;
}
