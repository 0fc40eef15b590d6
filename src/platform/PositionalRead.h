#pragma once

#include <cstdint>

// Reads count bytes of the open file fd from offset, as many calls as it takes (interrupted calls are
// repeated, each call asks for at most 1 GiB so that huge requests stay within what pread accepts). Returns
// the bytes read: fewer than count at the end of the file or on an error.
uint64_t ReadFullyAt(int fd, uint64_t offset, void* destination, uint64_t count);
