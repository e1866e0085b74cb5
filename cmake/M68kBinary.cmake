# add_m68k_binary(<target> ADDRESS <load address> [LIMIT <address>] SOURCES <.c/.S files...>
#                 [CFLAGS <flags...>])
#
# Builds freestanding 68000 code with the m68k cross toolchain, linked to run at ADDRESS, into
# a flat binary, and wraps it in a static library <target> that defines
#   extern const unsigned char <target>_data[]; extern const unsigned <target>_size;
# Sources are linked in the order given: put the entry table first. The 68000 helpers for
# 32-bit multiply and divide are linked in (the toolchain's own are not 68000 code). With LIMIT
# the image gets a linker script of its own, and the link fails when code and data reach LIMIT
# (where the plug-in places the tune's data).
find_program(M68K_GCC m68k-linux-gnu-gcc REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)

set(M68K_DIR ${CMAKE_CURRENT_LIST_DIR}/m68k)
set(M68K_CFLAGS -m68000 -O2 -ffreestanding -fno-builtin -nostdlib -fno-pic -fno-pie -fomit-frame-pointer
    -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns -Wall -Wextra)

function(add_m68k_binary target)
  cmake_parse_arguments(ARG "" "ADDRESS;LIMIT" "SOURCES;CFLAGS" ${ARGN})
  set(objects "")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.m68k)
  file(MAKE_DIRECTORY ${out})
  foreach(src IN LISTS ARG_SOURCES ITEMS ${M68K_DIR}/runtime.c)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(name ${src} NAME)
    set(obj ${out}/${name}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${M68K_GCC} ${M68K_CFLAGS} ${ARG_CFLAGS} -I${CMAKE_CURRENT_SOURCE_DIR} -I${M68K_DIR} -MD -MF ${obj}.d
              -c ${abs} -o ${obj}
      DEPENDS ${abs} ${M68K_DIR}/m68k_runtime.h
      DEPFILE ${obj}.d
      COMMENT "68000 ${name}" VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(script_args -T ${M68K_DIR}/flat.ld --defsym=LOAD_ADDRESS=${ARG_ADDRESS})
  set(script "")
  if(ARG_LIMIT)
    set(script ${out}/${target}.ld)
    file(CONFIGURE OUTPUT ${script} CONTENT "/* ${target}: linked at ${ARG_ADDRESS}, ends below ${ARG_LIMIT}. */
LOAD_ADDRESS = ${ARG_ADDRESS};
INCLUDE ${M68K_DIR}/flat.ld
ASSERT(ADDR(.data) + SIZEOF(.data) <= ${ARG_LIMIT}, \"${target}: code and data reach ${ARG_LIMIT}\")
")
    set(script_args -T ${script})
  endif()
  add_custom_command(OUTPUT ${out}/${target}.elf ${out}/${target}.bin
    COMMAND ${M68K_LD} -z noexecstack --no-warn-rwx-segments ${script_args} -o ${out}/${target}.elf ${objects}
    COMMAND ${M68K_OBJCOPY} -O binary ${out}/${target}.elf ${out}/${target}.bin
    DEPENDS ${objects} ${M68K_DIR}/flat.ld ${script}
    COMMENT "68000 link ${target}" VERBATIM)
  add_custom_command(OUTPUT ${out}/${target}_data.cpp
    COMMAND ${CMAKE_COMMAND} -DINPUT=${out}/${target}.bin -DOUTPUT=${out}/${target}_data.cpp -DNAME=${target}
            -P ${M68K_DIR}/embed.cmake
    DEPENDS ${out}/${target}.bin ${M68K_DIR}/embed.cmake
    COMMENT "embed ${target}" VERBATIM)
  add_library(${target} STATIC ${out}/${target}_data.cpp)
endfunction()
