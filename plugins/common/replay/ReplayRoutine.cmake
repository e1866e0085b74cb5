# add_replay_routine(<target> ADDRESS <load address> LIMIT <data address> SOURCES <.c/.S files...>)
#
# Builds one of our 68000 replay routines (a PLAYER resource) with the replay toolkit: the
# entry table (entry.S) comes first, the routine's C includes "replay.h", and the link fails
# when code and data reach LIMIT, the address where the plug-in loads the tune.
set(TIV_REPLAY_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "The replay-routine toolkit")

function(add_replay_routine target)
  cmake_parse_arguments(ARG "" "ADDRESS;LIMIT" "SOURCES;CFLAGS" ${ARGN})
  if(NOT ARG_ADDRESS OR NOT ARG_LIMIT)
    message(FATAL_ERROR "add_replay_routine(${target}): ADDRESS and LIMIT are required")
  endif()
  # The mailbox words sit in the first page, which the compiler would take for null pointers.
  add_m68k_binary(${target} ADDRESS ${ARG_ADDRESS} LIMIT ${ARG_LIMIT}
    SOURCES ${TIV_REPLAY_DIR}/entry.S ${ARG_SOURCES}
    CFLAGS -I${TIV_REPLAY_DIR} --param=min-pagesize=0 ${ARG_CFLAGS})
endfunction()
