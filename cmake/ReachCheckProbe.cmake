# The reach check over a small tree (cmake/tests/unused-functions), built
# with the project's compilers and options: a program, a test, and five
# members defined out of line that the program does not reach. Two are
# called nowhere; one only by the test; two bear the names of functions
# elsewhere, LineSocket::validate() that of the field's validate(), which
# a framework calls through its base class (the project's list lets it be
# in its own file, a path that sorts first), and LineSocket::last() that of
# Meter::last(), which the program calls. The check must fail and name those
# five where they are defined, and nothing the program runs.
#
# Run as: cmake -DTREE=<tree> -DWORK=<folder> -DOPTIONS=<file> -DGENERATOR=<generator>
#   -DC_COMPILER=<program> -DCXX_COMPILER=<program> -DBUILD_TYPE=<type> -DDEBUG_FLAGS=<flags>
#   -DUNITY=<ON|OFF> -P ReachCheckProbe.cmake
# OPTIONS: a file that adds the project's compile and link options.

file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${TREE} -B ${WORK} -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS_DEBUG=${DEBUG_FLAGS}"
    -DCMAKE_UNITY_BUILD=${UNITY} -DOPTIONS=${OPTIONS}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the probe's tree did not configure:\n${out}${err}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${WORK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the probe's tree did not build:\n${out}${err}")
endif()
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} --output-on-failure
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(said "${out}${err}")
if(NOT said MATCHES "gauge_tests [.]+ +Passed")
  message(FATAL_ERROR "the probe's test did not pass:\n${said}")
endif()
if(NOT said MATCHES "unreached_functions [.]+[*]+Failed")
  message(FATAL_ERROR "the check passed a tree with five members its program does not reach:\n${said}")
endif()
foreach(unreached "app/gauge/gauge.cpp Gauge::neverCalledMember()" "app/gauge/gauge.cpp Gauge::calibrated() const"
        "kit/meter/meter.cpp Meter::neverCalledPlainMember() const"
        "kit/line_socket/line_socket.cpp LineSocket::validate() const"
        "kit/line_socket/line_socket.cpp LineSocket::last() const")
  string(FIND "${unreached}" " " space)
  string(SUBSTRING "${unreached}" 0 ${space} file)
  math(EXPR space "${space} + 1")
  string(SUBSTRING "${unreached}" ${space} -1 name)
  string(REGEX REPLACE "[().*]" "[\\0]" pattern "${name}")
  if(NOT said MATCHES "${file}:[0-9]+: ${pattern}\n")
    message(FATAL_ERROR "the check did not name ${name} in ${file}:\n${said}")
  endif()
endforeach()
foreach(reached Gauge::reading Gauge::scale Meter::take LineSocket::send WordField::validate main)
  if(said MATCHES ": ${reached}[(]")
    message(FATAL_ERROR "the check named ${reached}, which the program runs:\n${said}")
  endif()
endforeach()
