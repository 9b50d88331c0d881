# The unused-function check over a small tree (cmake/tests/unused-functions)
# of members defined out of line in files that include their headers by
# their folders' paths, three of them called nowhere: the check must fail and
# name those three, and only those. One of them bears the name of a function
# the project's list lets be in another file (a Qt validator's `validate`),
# and the check runs with that list: an entry lets its name be only in its
# own file.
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
foreach(unused neverCalledMember neverCalledPlainMember validate)
  if(NOT said MATCHES "'${unused}' is never used")
    message(FATAL_ERROR "the check did not name ${unused}:\n${said}")
  endif()
endforeach()
foreach(called reading scale take last)
  if(said MATCHES "'${called}' is never used")
    message(FATAL_ERROR "the check named ${called}, which a test calls:\n${said}")
  endif()
endforeach()
