# tiv_resource_table(<target> NAME <shipped file name>
#                    [BINARY <type> <id> <binary target>]... [FILE <type> <id> <path>]...)
#
# Gives a module (the program or a plug-in library) its resource table: each entry is found at
# run time with FindResource(module, type, id) (platform/win/Resources.h). BINARY takes a target
# made by add_m68k_binary; FILE embeds a file of the source tree at build time.
set(TIV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/m68k/embed.cmake)

function(tiv_resource_table target)
  set(name "")
  set(declarations "")
  set(entries "")
  set(file_sources "")
  set(link_targets "")
  set(args ${ARGN})
  list(LENGTH args count)
  set(i 0)
  while(i LESS count)
    list(GET args ${i} keyword)
    if(keyword STREQUAL "NAME")
      math(EXPR i "${i} + 1")
      list(GET args ${i} name)
      math(EXPR i "${i} + 1")
      continue()
    endif()
    if(NOT keyword STREQUAL "BINARY" AND NOT keyword STREQUAL "FILE")
      message(FATAL_ERROR "tiv_resource_table: unexpected '${keyword}'")
    endif()
    math(EXPR t "${i} + 1")
    math(EXPR d "${i} + 2")
    math(EXPR s "${i} + 3")
    list(GET args ${t} type)
    list(GET args ${d} id)
    list(GET args ${s} source)
    math(EXPR i "${i} + 4")
    if(keyword STREQUAL "BINARY")
      set(symbol ${source})
      list(APPEND link_targets ${source})
    else()
      string(MAKE_C_IDENTIFIER "res_${type}_${id}" symbol)
      get_filename_component(path ${source} ABSOLUTE)
      set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources/${symbol}.cpp)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${path} -DOUTPUT=${out} -DNAME=${symbol} -P ${TIV_EMBED_SCRIPT}
        DEPENDS ${path} ${TIV_EMBED_SCRIPT}
        COMMENT "resource ${type} ${id}" VERBATIM)
      list(APPEND file_sources ${out})
    endif()
    string(APPEND declarations "extern const unsigned char ${symbol}_data[];\nextern const unsigned ${symbol}_size;\n")
    string(APPEND entries "    {\"${type}\", ${id}, ${symbol}_data, &${symbol}_size},\n")
  endwhile()
  if(name STREQUAL "")
    message(FATAL_ERROR "tiv_resource_table: NAME is missing")
  endif()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources/table.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT "// Generated resource table of ${name}
#include \"platform/win/Resources.h\"

#include <iterator>

${declarations}
namespace {
const ResourceEntry Entries[] = {
${entries}    {nullptr, 0, nullptr, nullptr},
};
const ModuleResourceTable Table(\"${name}\", std::span(Entries, std::size(Entries) - 1));
} // namespace
" @ONLY)
  target_sources(${target} PRIVATE ${table} ${file_sources})
  if(link_targets)
    target_link_libraries(${target} PRIVATE ${link_targets})
  endif()
endfunction()
