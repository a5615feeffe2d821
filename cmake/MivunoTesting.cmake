# Helpers for registering tests, network-namespace tests and fuzz targets.
#
# mivuno_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [GUI] [NETNS] [TIMEOUT s])
#   GUI   : runs with QT_QPA_PLATFORM=offscreen.
#   NETNS : the whole binary runs inside a private network namespace (scripts/netns-run); anything that sends
#           multicast or broadcast must be registered this way.
#   Labels in use: threaded (also run under ThreadSanitizer), netns, gui, interop.
function(mivuno_add_gtest name)
  cmake_parse_arguments(T "GUI;NETNS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE mivuno_flags GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  target_compile_definitions(${name} PRIVATE MIVUNO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             MIVUNO_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Every test carries at least one label and one environment entry, so that neither property list is ever
  # empty (an empty value would silently drop out of the argument list and shift the properties after it).
  # The environment is a single entry: lists do not survive test discovery's property passing.
  set(labels unit ${T_LABELS})
  # The tests that ThreadSanitizer runs: the tsan step builds only these (the target `threaded_tests`).
  if("threaded" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY MIVUNO_THREADED_TARGETS ${name})
  endif()
  set(env MIVUNO_TEST=1)
  if(T_GUI)
    list(APPEND labels gui)
    set(env QT_QPA_PLATFORM=offscreen)
  endif()
  if(T_NETNS)
    list(APPEND labels netns)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/netns-run $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  else()
    include(GoogleTest)
    # Discovery passes its PROPERTIES on as one flat list, so a list value (several labels) would fall apart.
    # Labels are therefore set by a second include file that runs after discovery's, on the test list it made.
    gtest_discover_tests(${name} TEST_LIST ${name}_TESTS
                         PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" DISCOVERY_TIMEOUT 60)
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file}
         "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()

# mivuno_add_fuzzer(NAME SOURCES ... [LIBS ...] [CORPUS dir])
#   Built only with -DMIVUNO_FUZZ=ON (the `fuzz` preset, clang). Each target is a libFuzzer binary under ASan and
#   UBSan; scripts/fuzz runs them all from fuzz-targets.txt in the build folder with their seed corpora.
set_property(GLOBAL PROPERTY MIVUNO_FUZZERS "")
function(mivuno_add_fuzzer name)
  if(NOT MIVUNO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE mivuno_flags ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT F_CORPUS)
    set(F_CORPUS "")
  endif()
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${CMAKE_BINARY_DIR}/bin/${name}\t${F_CORPUS}\n")
endfunction()

if(MIVUNO_FUZZ)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "")
endif()

# The test presets point XDG_DATA_HOME and XDG_CONFIG_HOME here, so that no test reads or writes the list file or
# the devices file of the user who runs the tests.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home/data ${CMAKE_BINARY_DIR}/test-home/config)
