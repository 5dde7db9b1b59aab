// Which platform's code the frame is built with, which the build names
// (frame/CMakeLists.txt): POSIX, Windows, or the plain fallback in standard
// C++ alone. Each concern of the platform code has a header of its own:
// byte_io.h (the per-byte calls and the stream states), file_identity.h,
// files.h (opening the files), write_signals.h, wait.h (the report and the
// wait for a key) and key.h (a key told by its bytes).
#ifndef FRAME_PLATFORM_H
#define FRAME_PLATFORM_H

#if !defined(POSIX_PLATFORM) && !defined(WINDOWS_PLATFORM) &&                  \
    !defined(PLAIN_PLATFORM)
#error                                                                         \
    "the build names the platform: POSIX_PLATFORM, WINDOWS_PLATFORM or PLAIN_PLATFORM"
#endif

#endif
