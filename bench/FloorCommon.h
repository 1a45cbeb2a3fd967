/* What the floor programs share: the test server's settings from the
 * CORVANE_TEST_* variables, the process's memory and CPU time, and the one
 * line of key=value pairs they print, in corvane_bench's style. */
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

/* The variable's value; ends the program when it is not set. */
static inline const char *floor_required(const char *name) {
    const char *value = getenv(name);
    if (value == NULL || *value == '\0') {
        fprintf(stderr, "%s is not set: eval \"$(scripts/test-servers.sh start DIR)\" first\n", name);
        exit(1);
    }
    return value;
}

/* VmRSS and VmHWM of this process in KiB, from /proc/self/status. */
typedef struct {
    long long resident_kib;
    long long peak_kib;
} floor_memory;

static inline floor_memory floor_read_memory(void) {
    floor_memory memory = {0, 0};
    FILE *status = fopen("/proc/self/status", "r");
    if (status == NULL)
        return memory;
    char line[256];
    while (fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, "VmRSS:", 6) == 0)
            memory.resident_kib = atoll(line + 6);
        else if (strncmp(line, "VmHWM:", 6) == 0)
            memory.peak_kib = atoll(line + 6);
    }
    fclose(status);
    return memory;
}

static inline double floor_now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

/* User and system CPU time of this process so far. */
static inline double floor_cpu_ms(void) {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

/* What a read costs from the statement sent to the last row fetched. */
typedef struct {
    floor_memory before;
    double start_ms;
    double start_cpu_ms;
} floor_measurement;

static inline floor_measurement floor_start(void) {
    floor_measurement m;
    m.before = floor_read_memory();
    m.start_cpu_ms = floor_cpu_ms();
    m.start_ms = floor_now_ms();
    return m;
}

static inline void floor_print(const floor_measurement *m, long long rows, long long bytes) {
    const double ms = floor_now_ms() - m->start_ms;
    const double cpu = floor_cpu_ms() - m->start_cpu_ms;
    const floor_memory after = floor_read_memory();
    printf("rows=%lld bytes=%lld ms=%.1f peak_added_bytes=%lld cpu_ms=%.1f\n", rows, bytes, ms,
           (after.peak_kib - m->before.resident_kib) * 1024, cpu);
}
