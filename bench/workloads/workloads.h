/* Workloads shaped like replay routines. Built twice: for the 68000 (the benchmark image) and
   for the host (the expected results), so a core that computes wrongly is caught. */
#ifndef WORKLOADS_H
#define WORKLOADS_H
#include <stdint.h>

#define WORKLOAD_COUNT 6
uint32_t run_workload(uint32_t index);
#endif
