// listshift offset input-file output-file
#include "frame.h"
#include "object_list.h"

// Every line within 79 columns, so that an 80-column console does not wrap.
// The first names the tool and its version: --version prints it alone,
// --help all but the prompt, and fewer than three arguments get it whole.
static const char *const usage =
    "listshift " TOOL_VERSION "\n"
    "Usage: %s offset input-file output-file\n"
    "Adds offset to the Y word of every record of the object list in "
    "input-file\n"
    "and writes the list to output-file.\n"
    "Press a key to continue..";

static const char *const unended_input_message =
    "Input file \"%s\" ends before its end marker\nPress a key to continue..";

int main(int argc, char **argv) {
  if (argc == 2)
    answer_help_or_version(argv[1], usage, "listshift");
  if (argc < 4)
    fail_and_wait(stdout, usage, "listshift", exit_usage);
  const char *input_path = argv[2];
  const char *output_path = argv[3];
  tool_files files;
  open_tool_files(input_path, output_path, files);
  // Only the low 16 bits take part, in two's complement: -1 and 65535 alike.
  const auto offset = static_cast<word>(parse_number(argv[1]));
  const bool whole = shift_object_list(files.input, files.output, offset);
  // A failed read or write is reported there, before a list cut short.
  close_tool_files(files, input_path, output_path, !whole);
  if (!whole)
    fail_and_wait(report_stream(files), unended_input_message, input_path,
                  exit_data_error);
  return exit_success;
}
