# The TFMX plug-in: the pair's placement on the machine, and the plug-in library through its
# entry points.
# The probe notes the init's registers in place of the replay routine.
add_replay_routine(tfmx_plugin_probe ADDRESS 0x10000 LIMIT 0x1B000 SOURCES ${CMAKE_CURRENT_LIST_DIR}/TfmxPluginProbe.c
  CFLAGS -Os)
# The loading fuzz target's source is built in too, and run over seed inputs.
add_executable(tfmx_plugin_pair_tests ${CMAKE_CURRENT_LIST_DIR}/TfmxPluginPairTest.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/tfmx_pair_fuzz.cpp)
target_include_directories(tfmx_plugin_pair_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/paula)
target_link_libraries(tfmx_plugin_pair_tests PRIVATE tfmx_pair tfmx_plugin_probe tfmx_replay machine
  GTest::gtest_main)
target_compile_definitions(tfmx_plugin_pair_tests PRIVATE TIV_TESTDATA="${TIV_TESTDATA}")
gtest_discover_tests(tfmx_plugin_pair_tests)

if(TARGET quorel)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(tfmx_plugin_tests ${PROJECT_SOURCE_DIR}/tests/sndh/dialog_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TfmxPluginTest.cpp)
  target_link_libraries(tfmx_plugin_tests PRIVATE machine platform_win Qt6::Widgets GTest::gtest)
  target_compile_definitions(tfmx_plugin_tests PRIVATE TIV_TESTDATA="${TIV_TESTDATA}" QUOREL_PLUGIN="$<TARGET_FILE:quorel>")
  add_dependencies(tfmx_plugin_tests quorel)
  gtest_discover_tests(tfmx_plugin_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endif()
