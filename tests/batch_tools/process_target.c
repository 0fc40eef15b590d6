/* A process for the tests to open: it fills a heap buffer and a read-only page with known bytes, prints
 * "buffer 0xADDR readonly 0xADDR size N" and then, for each line it reads, prints the buffer and the first
 * bytes of the read-only page in hexadecimal ("buffer HEX", "readonly HEX"); it ends at the end of its input.
 * With --not-dumpable it first declares itself not dumpable. The bytes come from a xorshift generator, so the
 * tests compute them too and find them nowhere else in memory. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

enum { kBufferSize = 256, kShownReadOnly = 64 };

static uint32_t Next(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

static void Fill(unsigned char* bytes, size_t count, uint32_t seed) {
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = (unsigned char)(Next(&seed) & 0xFF);
    }
}

static void PrintHex(const char* name, const unsigned char* bytes, size_t count) {
    printf("%s ", name);
    for (size_t i = 0; i < count; ++i) {
        printf("%02x", bytes[i]);
    }
    printf("\n");
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--not-dumpable") == 0) {
        prctl(PR_SET_DUMPABLE, 0);
    }
    unsigned char* buffer = malloc(kBufferSize);
    const long page = sysconf(_SC_PAGESIZE);
    unsigned char* readOnly =
        mmap(NULL, (size_t)page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == NULL || readOnly == MAP_FAILED) {
        return 1;
    }
    Fill(buffer, kBufferSize, 0x4B495652u);
    Fill(readOnly, (size_t)page, 0x50524F43u);
    mprotect(readOnly, (size_t)page, PROT_READ);
    printf("buffer 0x%lX readonly 0x%lX size %d\n", (unsigned long)(uintptr_t)buffer,
           (unsigned long)(uintptr_t)readOnly, kBufferSize);
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin) != NULL) {
        PrintHex("buffer", buffer, kBufferSize);
        PrintHex("readonly", readOnly, kShownReadOnly);
        fflush(stdout);
    }
    return 0;
}
