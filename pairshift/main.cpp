// pairshift direction input-file output-file
#include "frame.h"
#include "position.h"

// Every line within 79 columns, so that an 80-column console does not wrap.
// The first names the tool and its version: --version prints it alone,
// --help all but the prompt, and fewer than three arguments get it whole.
static const char *const usage =
    "pairshift " TOOL_VERSION "\n"
    "Usage: %s direction input-file output-file\n"
    "Moves the position in input-file by 160 on X and 112 on Y and writes it\n"
    "to output-file: direction 0 moves it forward, any other number moves it\n"
    "back, never below zero.\n"
    "Press a key to continue..";

static const char *const short_input_message =
    "Input file \"%s\" is shorter than 4 bytes\nPress a key to continue..";

int main(int argc, char **argv) {
  if (argc == 2)
    answer_help_or_version(argv[1], usage, "pairshift");
  if (argc < 4)
    fail_and_wait(stdout, usage, "pairshift", exit_usage);
  const char *input_path = argv[2];
  const char *output_path = argv[3];
  tool_files files;
  open_tool_files(input_path, output_path, files);
  const bool forward = parse_number(argv[1]) == 0;
  const bool whole = shift_position(files.input, files.output, forward);
  close_tool_files(files, input_path, output_path, !whole);
  if (!whole)
    fail_and_wait(report_stream(files), short_input_message, input_path,
                  exit_data_error);
  return exit_success;
}
