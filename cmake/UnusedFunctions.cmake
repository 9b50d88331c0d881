# Fails when a function of the product (app/, kit/, cli/, harness/) has no
# caller. cppcheck reads every source of the tree, tests, gallery, benches
# and fuzz targets included, so a call from any of them counts; but only
# the product's own functions are reported, since an unused test helper
# costs no user anything. The few functions whose callers cppcheck cannot
# see (Qt's virtual handlers, D-Bus slots bound by name, the C library's
# interface) are listed with the reason in unused-functions.xml.
#
# Run as: cmake -DCPPCHECK=<program> -DSOURCE=<tree> -DWORK=<folder> -P UnusedFunctions.cmake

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

# No include paths: cppcheck then reads each file alone, which is all a
# name-based search for callers needs, and takes seconds instead of minutes
# of reading Qt's headers. Every #ifdef configuration is read, so a call
# made only in one (a gallery page's) still counts.
execute_process(
  COMMAND ${CPPCHECK} --enable=unusedFunction --library=qt --library=googletest
    --std=c++20 --quiet
    --suppress-xml=${SOURCE}/cmake/unused-functions.xml
    --file-list=${WORK}/files.txt
    "--template={file}:{line}: {id}: {message}"
  WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE status
  ERROR_VARIABLE found
  OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cppcheck did not run (status ${status}):\n${found}")
endif()

# cppcheck also reports what its always-on checks find, and files it cannot
# parse; only functions without a caller fail this check.
string(REPLACE "\n" ";" lines "${found}")
set(unused "")
foreach(line IN LISTS lines)
  if(line MATCHES ": unusedFunction: " AND NOT line MATCHES "(^|/)(tests|testing|fuzz)/|^bench/")
    string(APPEND unused "  ${line}\n")
  endif()
endforeach()
if(unused)
  message(FATAL_ERROR "Functions without a caller (remove them, or list one the framework calls in "
                      "cmake/unused-functions.xml with the reason):\n${unused}")
endif()
