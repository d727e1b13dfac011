# CTest runs each GoogleTest suite of a test program (a fixture's tests, or one parameterised or
# typed suite) as one test: the program with --gtest_filter=<suite>.*. A suite's tests were written
# together and share their fixture, while a process of its own for every single test spent most of
# the suite's time starting and ending sanitized programs.
#
# The suites are listed when CTest starts (the program's --gtest_list_tests, again only after the
# program was rebuilt), as GoogleTest's own discovery does, so a new suite needs no CMake change.
# CTest's -R selects suites by name: `ctest -R PercentEncoding` runs the suite PercentEncoding.
#
#   norvalix_add_suite_tests(platform_ui_tests TIMEOUT 300 LABELS concurrent
#                            ENVIRONMENT NAME=value EXECUTOR /path/to/wrapper)
set(NORVALIX_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteSuiteTests.cmake)

function(norvalix_add_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 _suites "" "TIMEOUT;EXECUTOR" "LABELS;ENVIRONMENT")
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(_tests_file "${_base}_tests.cmake")
  set(_program "$<TARGET_FILE:${target}>")
  string(CONCAT _content
    "if(EXISTS \"${_program}\")\n"
    "  if(NOT EXISTS \"${_tests_file}\" OR\n"
    "     NOT \"${_tests_file}\" IS_NEWER_THAN \"${_program}\" OR\n"
    "     NOT \"${_tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${NORVALIX_SUITE_TESTS_SCRIPT}\")\n"
    "    norvalix_write_suite_tests(\n"
    "      PROGRAM [==[${_program}]==]\n"
    "      EXECUTOR [==[${_suites_EXECUTOR}]==]\n"
    "      OUTPUT [==[${_tests_file}]==]\n"
    "      TIMEOUT [==[${_suites_TIMEOUT}]==]\n"
    "      LABELS [==[${_suites_LABELS}]==]\n"
    "      ENVIRONMENT [==[${_suites_ENVIRONMENT}]==])\n"
    "  endif()\n"
    "  include(\"${_tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_base}_include.cmake" CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()
