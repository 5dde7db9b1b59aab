// What differs between platforms, behind one header: the byte calls of the
// per-byte path and the stream states read once a record, the opening and
// identity of the files, and the message with its wait for a key. POSIX and
// Windows each have two files, one for the files (platform_posix.cpp,
// platform_windows.cpp) and one for the wait (wait_posix.cpp,
// wait_windows.cpp); platform_plain.cpp is the fallback in standard C++
// alone. key.cpp, shared by all of them, tells a key by its bytes.
#ifndef FRAME_PLATFORM_H
#define FRAME_PLATFORM_H

#include <cstdint>
#include <cstdio>

// The build names the platform code it compiles (frame/CMakeLists.txt);
// without a word from it, the compiler's own macros choose.
#if !defined(POSIX_PLATFORM) && !defined(WINDOWS_PLATFORM) &&                  \
    !defined(PLAIN_PLATFORM)
#if defined(_WIN32)
#define WINDOWS_PLATFORM
#elif defined(__unix__) || defined(__APPLE__)
#define POSIX_PLATFORM
#else
#define PLAIN_PLATFORM
#endif
#endif
#if defined(POSIX_PLATFORM)
#include <unistd.h>
#endif

// A tool drives each stream from one thread, so the lock that getc and putc
// take on every byte is pure cost: use the unlocked calls where there are any.
// A failed write sets the stream's error state, which output_failed reads
// once a record: no byte's own result needs looking at.
#if defined(WINDOWS_PLATFORM)
inline int get_byte(std::FILE *input) { return _getc_nolock(input); }
inline void put_byte(int byte, std::FILE *output) {
  (void)_putc_nolock(byte, output);
}
#elif defined(POSIX_PLATFORM)
inline int get_byte(std::FILE *input) { return getc_unlocked(input); }
inline void put_byte(int byte, std::FILE *output) {
  (void)putc_unlocked(byte, output);
}
#else
inline int get_byte(std::FILE *input) { return std::getc(input); }
inline void put_byte(int byte, std::FILE *output) {
  (void)std::putc(byte, output);
}
#endif

// A stream's end and error flags, read without the lock where glibc has
// such calls (once a record, not once a byte).
#if defined(POSIX_PLATFORM) && defined(__GLIBC__)
inline bool stream_at_end(std::FILE *stream) {
  return feof_unlocked(stream) != 0;
}
inline bool stream_failed(std::FILE *stream) {
  return ferror_unlocked(stream) != 0;
}
#else
inline bool stream_at_end(std::FILE *stream) { return std::feof(stream) != 0; }
inline bool stream_failed(std::FILE *stream) {
  return std::ferror(stream) != 0;
}
#endif

// True once a read has met the end of the input, or a read error.
inline bool input_ended(std::FILE *input) {
  return stream_at_end(input) || stream_failed(input);
}

// True once a read of the input has failed: not its end, an error.
inline bool input_failed(std::FILE *input) { return stream_failed(input); }

// True once a write to the output has failed.
inline bool output_failed(std::FILE *output) { return stream_failed(output); }

// What a file is: its device (or volume) and its number there, learned from
// the open stream, so that no path can change in between. Only a regular
// file or a block device can be both the input and the output: a FIFO, a
// terminal, /dev/null or /dev/stdout may stand for both ends and still work.
// A block device is known by the device it is (its st_rdev), whatever node
// names it. A pipe (a FIFO, a socket) is known too, for what is written into
// it: a report must not go in behind the output's bytes.
enum class file_kind : unsigned char { other, regular, block_device, pipe };

struct file_identity {
  std::uintmax_t device;
  std::uintmax_t number[2]; // Windows has 128-bit file IDs; POSIX uses [0]
  file_kind kind;
#if defined(PLAIN_PLATFORM)
  const char *path; // without identities, the name is all that is known
#endif
};

// Whether two identities are one object of a kind that identities tell.
inline bool same_object(const file_identity &a, const file_identity &b) {
  return a.kind != file_kind::other && a.kind == b.kind &&
         a.device == b.device && a.number[0] == b.number[0] &&
         a.number[1] == b.number[1];
}

// Whether two identities name one regular file, or one block device: what
// cannot be read and emptied at once.
inline bool same_file(const file_identity &a, const file_identity &b) {
  return a.kind != file_kind::pipe && same_object(a, b);
}

// Opens the input for binary reading and learns what it is, without making
// a terminal the tool's controlling terminal. A null stream when it cannot
// be opened, or what it is cannot be learned, or it is a directory (POSIX
// opens one for reading); identity then says what the path names, where that
// can be learned, so that no report goes into a file that exists but cannot be
// read.
std::FILE *open_input(const char *path, file_identity &identity);

// What the open stream is; false when that cannot be learned, or where
// there are no identities.
bool identify_stream(std::FILE *stream, file_identity &identity);

// What the path names, looked at without opening it; identity is left as
// it is when nothing can be learned.
void identify_path(const char *path, file_identity &identity);

enum output_outcome : unsigned char {
  output_opened,
  output_is_input,
  output_not_opened
};

struct opened_output {
  output_outcome outcome;
  std::FILE *stream; // null unless output_opened
  // What the output is, where the open learned it: not for a file that the
  // open made (kind other then).
  file_identity identity;
};

// Opens path for binary writing, created if missing, and empties it only once
// the open output is known not to be the input. An output that is the input,
// or cannot be told apart from it, is closed again and not emptied. A file
// that the open itself created is new and empty: it cannot be the input,
// which is open, and needs no emptying; refused all the same (no stream can
// be made for it), it is removed, while its path still names it.
opened_output open_output(const file_identity &input, const char *path);

// From the first write of the output to its close, a file-size limit is a
// failed write, reported as a full disk is, rather than a signal that ends
// the tool without a word. A reader of a pipe that has gone is left to the
// signal that ends any filter then (SIGPIPE, where the tool found it at its
// default), for a reader that stops reading has lost nothing. Restoring
// gives the signal back the action the tool found, before any report.
void ignore_write_signals();
void restore_write_signals();

// Whether the output's write, flush or close just failed because nobody
// reads the pipe any more, where no signal has ended the tool for it: the
// Windows tools end then with the write-error status, without a report.
bool output_reader_gone();

// Drops what the output stream still holds unwritten, so that closing it
// after a failed write adds nothing behind the hole.
void drop_unwritten_output(std::FILE *output);

// Takes the terminal (or the console) for the wait first, so that a key
// typed as soon as the report shows counts; then writes format with path in
// place of its %s to report (nothing when it is null), and to the terminal
// that the key is to come from as well unless report is that terminal; then
// waits for one key on a terminal, without Enter and without echo, or takes
// one byte of any other standard input, returning at once at its end. A
// report that cannot be written is lost from its stream without ending the
// tool. Runs side by side on one terminal take it in turns: one waiting for
// the terminal reads nothing until the one holding it is done. The interrupt
// and the stop keys of a terminal, and Ctrl-C and Ctrl-Break on a console,
// keep their meaning: they end (or stop) the tool, with the terminal given
// back; brought back to the foreground, the tool shows its report again.
void show_and_wait(std::FILE *report, const char *format, const char *path);

// Writes the first size bytes of format, with path in place of a %s among
// them, to the stream, as reports are written, with no wait; false when
// that fails.
bool print_text(std::FILE *stream, const char *format, std::size_t size,
                const char *path);

// Whether the bytes read so far are one whole key, by what they are, not by
// how fast they came: a UTF-8 lead byte tells how many bytes follow; ESC [
// opens a control sequence of parameter and intermediate bytes up to its
// final byte (ESC [ [ takes one byte more: the Linux console's F1 to F5);
// ESC O takes one byte more; ESC and any other byte are one key (Alt with
// that key); any other byte is a key by itself. A byte that does not fit the
// sequence begun ends the key with it. Only a lone ESC is told from the start
// of a sequence by time, which is the reader's to bound.
bool is_whole_key(const unsigned char *key, std::size_t size);

#endif
