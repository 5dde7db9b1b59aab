// The part of the fault library that sees struct stat as a build with
// 64-bit times and offsets does: on a 32-bit system, its layout differs
// from the one that fault_injection.cpp sees.
#if _FILE_OFFSET_BITS != 64 || _TIME_BITS != 64
#error "built with 64-bit offsets and times"
#endif

#include <sys/stat.h>

void set_inode_time64(void *status, long number) {
  static_cast<struct stat *>(status)->st_ino =
      static_cast<decltype(stat::st_ino)>(number);
}
