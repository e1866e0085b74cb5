#!/bin/sh
# Handlers run the next instruction by a jump from their last act. A handler that calls the next
# one instead would keep a stack frame for every instruction of a run, so the only indirect calls
# allowed in the core are the run loop's dispatch and the calls of host handlers and callbacks.
# Usage: handler_jumps.sh OBJDUMP LIBRARY
set -e
"$1" -d --no-show-raw-insn "$2" | awk '
    / file format / { unit = $1; next }
    /^[0-9a-f]+ <.*>:$/ { function_name = $2; next }
    /\tcall +\*/ {
        if (unit != "run.cpp.o:" && unit != "memory.cpp.o:" && unit != "exceptions.cpp.o:") {
            print "indirect call in " unit " " function_name
            found = 1
        }
    }
    END { exit found }'
