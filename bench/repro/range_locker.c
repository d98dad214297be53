/* Another Windows program's lock on a range of a game file: locks LENGTH
 * bytes from OFFSET of FILE with LockFileEx (exclusive, failing at once),
 * prints "locked" and holds the lock until its standard input ends.
 *
 *   range_locker.exe FILE OFFSET LENGTH */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    printf("open failed %lu\n", GetLastError());
    return 1;
  }
  unsigned long long offset = _strtoui64(argv[2], NULL, 10);
  DWORD length = strtoul(argv[3], NULL, 10);
  OVERLAPPED place = {0};
  place.Offset = (DWORD)(offset & 0xFFFFFFFFu);
  place.OffsetHigh = (DWORD)(offset >> 32);
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &place)) {
    printf("lock failed %lu\n", GetLastError());
    return 1;
  }
  printf("locked\n");
  fflush(stdout);
  while (getchar() != EOF) {
  }
  return 0;
}
