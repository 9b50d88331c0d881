# The unused-function check over a small tree (cmake/tests/unused-functions)
# of members defined out of line in files that include their headers by
# their folders' paths, two of them called nowhere: the check must fail and
# name those two, and only those.
#
# Run as: cmake -DCPPCHECK=<program> -DCHECK=<UnusedFunctions.cmake> -DFIXTURE=<tree> -DWORK=<folder>
#   -P UnusedFunctionsProbe.cmake

execute_process(
  COMMAND ${CMAKE_COMMAND} -DCPPCHECK=${CPPCHECK} -DSOURCE=${FIXTURE} -DINCLUDES=app,kit -DWORK=${WORK}
    -P ${CHECK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(said "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with two members nothing calls:\n${said}")
endif()
foreach(unused neverCalledMember neverCalledPlainMember)
  if(NOT said MATCHES "'${unused}' is never used")
    message(FATAL_ERROR "the check did not name ${unused}:\n${said}")
  endif()
endforeach()
foreach(called reading scale take last)
  if(said MATCHES "'${called}' is never used")
    message(FATAL_ERROR "the check named ${called}, which a test calls:\n${said}")
  endif()
endforeach()
