# Every test runs under tools/test-launcher (TIV_TEST_LAUNCHER: the program and the log it writes),
# which ends and names what the test leaves running and then fails it. A test whose command is a
# program built here gets it as the program's CROSSCOMPILING_EMULATOR, which ctest puts in front
# of the command (before the program's own, such as xvfb-run); any other test names it first in
# its command.

# launch_under_test_launcher(TARGET): the tests that run TARGET, and the listing of its GoogleTest
# cases, run under the launcher.
function(launch_under_test_launcher target)
  get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  list(GET TIV_TEST_LAUNCHER 0 launcher)
  list(FIND emulator "${launcher}" at)
  if(NOT at EQUAL 0)
    list(PREPEND emulator ${TIV_TEST_LAUNCHER})
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
    add_dependencies(${target} test-launcher)
  endif()
endfunction()

# launch_tests_under_test_launcher(DIRECTORY...): every program built in the directories and below
# them, but the launcher itself, runs under it in tests.
function(launch_tests_under_test_launcher)
  foreach(directory IN LISTS ARGN)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND NOT target STREQUAL "test-launcher")
        launch_under_test_launcher(${target})
      endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    launch_tests_under_test_launcher(${subdirectories})
  endforeach()
endfunction()
