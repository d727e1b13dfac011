# Run by CTest when it reads the tests (see SuiteTests.cmake): lists the suites of one GoogleTest
# program and writes one test for each into OUTPUT.
function(norvalix_write_suite_tests)
  cmake_parse_arguments(PARSE_ARGV 0 _arg "" "PROGRAM;EXECUTOR;OUTPUT;TIMEOUT;LABELS;ENVIRONMENT" "")
  execute_process(COMMAND ${_arg_EXECUTOR} "${_arg_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 120)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${_arg_PROGRAM} failed (${_result}):\n${_listing}\n${_errors}")
  endif()

  # A suite's line is its name and a dot, flush left (a typed suite adds "  # TypeParam = ...");
  # its tests follow, indented. Semicolons of the listing are kept out of CMake's list splitting.
  string(REPLACE ";" "\\;" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_script "")
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "^([^ #]+)\\.( |$)")
      continue()
    endif()
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND _script
      "add_test([==[${_suite}]==] ${_arg_EXECUTOR} [==[${_arg_PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_suite}]==] PROPERTIES TIMEOUT ${_arg_TIMEOUT}\n"
      "  LABELS [==[${_arg_LABELS}]==] ENVIRONMENT [==[${_arg_ENVIRONMENT}]==])\n")
  endforeach()
  file(WRITE "${_arg_OUTPUT}" "${_script}")
endfunction()
