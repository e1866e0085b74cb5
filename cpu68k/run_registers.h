// Whether a run keeps the instruction position and the cycles left in two host registers.
//
// With GCC on x86-64 the core's units reserve r15 for the position and r14 for the cycles left
// (global register variables, declared in core.h), so no instruction loads or stores them, and
// r13 for the address of the active context and opcode table during a run. The calling
// convention has a callee preserve all three, and the core's own functions never save them:
// every entry point through which a host starts instructions (entry.cpp) is built without the
// reservation and saves and restores them itself. Elsewhere the first two are ordinary variables.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(CPU_RUN_IN_MEMORY)
#define CPU_RUN_REGISTERS 1
#else
#define CPU_RUN_REGISTERS 0
#endif
