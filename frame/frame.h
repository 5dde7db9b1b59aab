// The tool frame: what pairshift and listshift share.
//
// Both tools take three arguments (a number, an input path, an output path),
// open the input and then the output, convert the one into the other a byte
// at a time and close the two in the same order. Every report goes to
// standard output (standard error when standard output is the input or the
// output file) and waits for a key before the tool ends.
//
// Both file formats are made of 16-bit words stored high byte first.
#ifndef FRAME_FRAME_H
#define FRAME_FRAME_H

#include <cstdint>
#include <cstdio>

// The per-byte calls that the conversions use beside these (get_byte,
// put_byte, stream_exhausted and stream_failed) are inline in byte_io.h; the
// rest of the platform code is in the platform files behind the other
// headers, of which the build compiles one platform's.
#include "byte_io.h"
#include "file_identity.h"
#include "files.h"
#include "wait.h"
#include "write_signals.h"

// Exit statuses: the sysexits(3) values, under our own names because
// Windows has no <sysexits.h>.
constexpr int exit_success = 0;
constexpr int exit_usage = 64;       // fewer than three arguments
constexpr int exit_data_error = 65;  // the input ends too early
constexpr int exit_no_input = 66;    // the input cannot be opened
constexpr int exit_cant_create = 73; // the output cannot be created
constexpr int exit_io_error = 74;    // reading or writing failed

// Message formats, with the path in place of the one %s. The prompt ends
// without a line feed, so that the cursor waits behind it.
inline constexpr const char *input_message =
    "Cannot find input file \"%s\"\nPress a key to continue..";
inline constexpr const char *output_message =
    "Cannot open output file \"%s\"\nPress a key to continue..";
inline constexpr const char *same_file_message =
    "Output file \"%s\" is the input file\nPress a key to continue..";
inline constexpr const char *read_error_message =
    "Cannot read input file \"%s\"\nPress a key to continue..";
inline constexpr const char *write_error_message =
    "Cannot write output file \"%s\"\nPress a key to continue..";

using word = std::uint16_t;

// The two open streams of a run, and what its files are, which tells where
// its reports go. The entry function owns the streams from open_tool_files
// until close_tool_files. Their 64 KiB buffers are the frame's own, in
// static storage.
struct tool_files {
  std::FILE *input;
  std::FILE *output;
  file_identity input_file; // outlives the close
  // Looked at only when a report needs it; outlives the close.
  file_identity output_file;
};

// Where a report of the run goes: standard output, unless that is the input
// file itself (`>> input`, `1<> input`, another name of it) or the output
// (`/dev/stdout > output`, `output > output`, `/dev/stdout | reader`); then
// standard error, or nowhere (null) when that is one of them too.
std::FILE *report_stream(const tool_files &files);

// Prints format with path in place of its %s to report (standard output
// for the usage, before there are files), flushed, waits for one key (or one
// character of standard input) and ends the tool with the given exit status.
[[noreturn]] void fail_and_wait(std::FILE *report, const char *format,
                                const char *path, int status);

// What --help prints after the usage: the two options, and where the exit
// statuses are told, the tool's name in place of the %s: its manual page,
// or on Windows, which has none, the README beside the tools.
#if defined(WINDOWS_PLATFORM)
inline constexpr const char *help_ending =
    "  --help     print this help and exit\n"
    "  --version  print the name and version and exit\n"
    "The exit statuses: README.txt, beside %s.exe\n";
#else
inline constexpr const char *help_ending =
    "  --help     print this help and exit\n"
    "  --version  print the name and version and exit\n"
    "The exit statuses: man %s\n";
#endif

// The one argument --help, or --version, is answered at once from the
// usage: --help prints it without its last line (the prompt) and then
// help_ending, --version its first line (the name and version), with name
// in place of each %s, to standard output, and the tool ends with 0; no
// file is opened and nothing is waited for. A text that cannot be written
// is told of on standard error in one line ("pairshift: write error: No
// space left on device"), as the standard tools tell it, but for a reader
// that has gone, and the tool ends with 74. Any other argument returns, for
// the usage and its wait.
void answer_help_or_version(const char *argument, const char *usage,
                            const char *name);

// Opens the input for binary reading, then the output for binary writing,
// created if missing and emptied once it is known not to be the input file;
// or reports why not and ends the tool, with no file left open. The output
// is not opened when the input cannot be, and not emptied when it is, or
// may be, the input itself.
void open_tool_files(const char *input_path, const char *output_path,
                     tool_files &files);

// Closes the input, then the output. A read error, or a write, flush or close
// failure of the output, is reported and ends the tool; after a failed write
// nothing more reaches the output, so that it holds a prefix of the whole.
// With report_follows (the input ended early, which the tool reports), the
// output is looked at before it is closed, so that the report can be kept
// out of it.
void close_tool_files(tool_files &files, const char *input_path,
                      const char *output_path, bool report_follows);

// The number argument, read as atol reads it: leading white space, one
// optional sign, decimal digits up to the first other character. The digits
// wrap in 32 bits; text without digits gives 0.
std::int32_t parse_number(const char *text);

// A byte read is 0 to 255, or -1 once the input is exhausted. The -1 takes
// part in the word arithmetic unchanged: two missing bytes give 0xFEFF, a
// missing low byte gives high * 256 - 1.
inline word read_word(std::FILE *input) {
  const int high = get_byte(input);
  const int low = get_byte(input);
  return static_cast<word>(high * 256 + low);
}

inline void write_word(std::FILE *output, word value) {
  put_byte(value >> 8, output);
  put_byte(value & 0xFF, output);
}

// The -1 of an exhausted input is written as the byte 0xFF.
inline void copy_byte(std::FILE *input, std::FILE *output) {
  put_byte(get_byte(input), output);
}

#endif
