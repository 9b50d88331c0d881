# Fails when a function of the product (app/, kit/, cli/, harness/) has no
# caller. cppcheck reads every source of the tree, tests, gallery, benches
# and fuzz targets included, so a call from any of them counts; but only
# the product's own functions are reported, since an unused test helper
# costs no user anything. The few functions whose callers cppcheck cannot
# see (Qt's virtual handlers, D-Bus slots bound by name, the C library's
# interface) are listed with the reason in unused-functions.xml.
#
# Run as: cmake -DCPPCHECK=<program> -DSOURCE=<tree> -DINCLUDES=<folder>,... -DWORK=<folder>
#   [-DSUPPRESSIONS=<file>] -P UnusedFunctions.cmake
# INCLUDES: the tree's include folders, relative to it. SUPPRESSIONS: the
# list of functions let be, by default the tree's cmake/unused-functions.xml.

if(NOT CPPCHECK)
  message(FATAL_ERROR "cppcheck is not installed (scripts/install-packages installs it)")
endif()

file(GLOB_RECURSE sources RELATIVE ${SOURCE} LIST_DIRECTORIES false
  ${SOURCE}/app/*.cpp ${SOURCE}/app/*.hpp ${SOURCE}/app/*.c ${SOURCE}/app/*.h
  ${SOURCE}/kit/*.cpp ${SOURCE}/kit/*.hpp ${SOURCE}/kit/*.c ${SOURCE}/kit/*.h
  ${SOURCE}/cli/*.cpp ${SOURCE}/cli/*.hpp
  ${SOURCE}/harness/*.cpp ${SOURCE}/harness/*.hpp
  ${SOURCE}/bench/*.cpp ${SOURCE}/bench/*.hpp
  ${SOURCE}/fuzz/*.cpp ${SOURCE}/fuzz/*.hpp)
file(MAKE_DIRECTORY ${WORK})
list(JOIN sources "\n" listed)
file(WRITE ${WORK}/files.txt "${listed}\n")

# The tree's own include folders: a file that includes its header by its
# folder's path ("tunnels/tunnel_switch.hpp") must find it, or cppcheck
# cannot tell the members the file defines and reports none of them. Not
# Qt's nor any other outside folder: reading those would take minutes and
# find nothing of ours. Every #ifdef configuration is read, so a call made
# only in one (a gallery page's) still counts.
set(includes "")
string(REPLACE "," ";" folders "${INCLUDES}")
foreach(folder ${folders})
  list(APPEND includes -I${folder})
endforeach()
if(NOT SUPPRESSIONS)
  set(SUPPRESSIONS ${SOURCE}/cmake/unused-functions.xml)
endif()
set(suppressions "")
if(EXISTS ${SUPPRESSIONS})
  set(suppressions --suppress-xml=${SUPPRESSIONS})
endif()
execute_process(
  COMMAND ${CPPCHECK} --enable=unusedFunction --library=qt --library=googletest
    --std=c++20 --quiet ${includes}
    ${suppressions}
    --file-list=${WORK}/files.txt
    "--template={file}:{line}: {id}: {message}"
  WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE status
  ERROR_VARIABLE found
  OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cppcheck did not run (status ${status}):\n${found}")
endif()

# cppcheck also reports what its always-on checks find, which this check
# leaves to others, and the files it cannot parse: a product file among
# those fails it, since none of its functions would be seen.
string(REPLACE "\n" ";" lines "${found}")
set(unused "")
set(unread "")
foreach(line IN LISTS lines)
  if(line MATCHES "(^|/)(tests|testing|fuzz)/|^bench/")
    continue()
  endif()
  if(line MATCHES ": unusedFunction: ")
    string(APPEND unused "  ${line}\n")
  elseif(line MATCHES ": (syntaxError|unknownMacro|internalAstError|cppcheckError|internalError): ")
    string(APPEND unread "  ${line}\n")
  endif()
endforeach()
if(unread)
  message(FATAL_ERROR "cppcheck cannot read these product files, so it cannot tell which of their functions "
                      "have no caller (write the construct it trips on another way):\n${unread}")
endif()
if(unused)
  message(FATAL_ERROR "Functions without a caller (remove them, or list one the framework calls in "
                      "cmake/unused-functions.xml with the reason):\n${unused}")
endif()
