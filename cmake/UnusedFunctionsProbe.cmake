# The unused-function check over a small tree (cmake/tests/unused-functions)
# of members defined out of line in files that include their headers by
# their folders' paths, three of them called nowhere: the check must fail and
# name those three where they are defined, and nothing else. One of them,
# LineSocket::validate() under kit/, is laid out as the tree lays out its
# namesake: the project's list lets `validate` be in
# app/passphrase/word_field.cpp, whose path sorts first and whose
# definition, called by a framework, is called by nothing the check reads.
# The check runs with that list: an entry lets its name be only in its own
# file, whatever other definitions of the name there are.
#
# Run as: cmake -DCPPCHECK=<program> -DCHECK=<UnusedFunctions.cmake> -DFIXTURE=<tree>
#   -DSUPPRESSIONS=<the project's list> -DWORK=<folder> -P UnusedFunctionsProbe.cmake

execute_process(
  COMMAND ${CMAKE_COMMAND} -DCPPCHECK=${CPPCHECK} -DSOURCE=${FIXTURE} -DINCLUDES=app,kit -DWORK=${WORK}
    -DSUPPRESSIONS=${SUPPRESSIONS}
    -P ${CHECK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(said "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with three members nothing calls:\n${said}")
endif()
foreach(unused "app/gauge/gauge.cpp neverCalledMember" "kit/meter/meter.cpp neverCalledPlainMember"
        "kit/line_socket/line_socket.cpp validate")
  separate_arguments(unused)
  list(GET unused 0 file)
  list(GET unused 1 name)
  if(NOT said MATCHES "${file}:[0-9]+: [^\n]*'${name}' is never used")
    message(FATAL_ERROR "the check did not name ${name} in ${file}:\n${said}")
  endif()
endforeach()
# Called by the program or by a test, or listed in its own file.
foreach(called reading scale calibrated take last send main)
  if(said MATCHES "'${called}' is never used")
    message(FATAL_ERROR "the check named ${called}, which is called:\n${said}")
  endif()
endforeach()
if(said MATCHES "word_field")
  message(FATAL_ERROR "the check named the field's validate(), which the list lets be:\n${said}")
endif()
