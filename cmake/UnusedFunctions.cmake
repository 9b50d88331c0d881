# Fails when a function of the product (app/, kit/, cli/, harness/) has no
# caller. cppcheck reads every source of the tree, tests, gallery, benches
# and fuzz targets included, so a call from any of them counts; but only
# the product's own functions are reported, since an unused test helper
# costs no user anything. The few functions whose callers cppcheck cannot
# see (Qt's virtual handlers, D-Bus slots bound by name, the C library's
# interface) are listed with the reason in unused-functions.xml.
#
# cppcheck's own report names a function no caller names once, at one of
# its definitions, so a dead function was missed wherever a listed one of
# the same name was the definition named. It records instead, file by file,
# the functions each defines and the names each calls
# (--cppcheck-build-dir), and every definition is judged here on its own:
# dead when no file calls its name, let be only when the list names it in
# its own file. cppcheck goes by names alone, so a dead function that bears
# the name of one that is called still passes it.
#
# Run as: cmake -DCPPCHECK=<program> -DSOURCE=<tree> -DINCLUDES=<folder>,... -DWORK=<folder>
#   [-DSUPPRESSIONS=<file>] -P UnusedFunctions.cmake
# INCLUDES: the tree's include folders, relative to it. SUPPRESSIONS: the
# list of functions let be, by default the tree's cmake/unused-functions.xml.

cmake_policy(VERSION 3.25)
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
# What cppcheck records of each file it keeps between runs, and reads
# again for a file that has not changed.
file(MAKE_DIRECTORY ${WORK}/cppcheck)
execute_process(
  COMMAND ${CPPCHECK} --enable=unusedFunction --library=qt --library=googletest
    --std=c++20 --quiet ${includes}
    --cppcheck-build-dir=${WORK}/cppcheck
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
# those fails it, since none of its functions would be seen. Its own
# unused-function report is left aside for the one worked out below.
set(product_file "^(app|kit|cli|harness)/")
set(not_product "(^|/)(tests|testing|fuzz)/")
string(REPLACE "\n" ";" lines "${found}")
set(unread "")
foreach(line IN LISTS lines)
  if(line MATCHES "${product_file}" AND NOT line MATCHES "${not_product}"
     AND line MATCHES ": (syntaxError|unknownMacro|internalAstError|cppcheckError|internalError): ")
    string(APPEND unread "  ${line}\n")
  endif()
endforeach()
if(unread)
  message(FATAL_ERROR "cppcheck cannot read these product files, so it cannot tell which of their functions "
                      "have no caller (write the construct it trips on another way):\n${unread}")
endif()

# The list: a function name in a file (or a whole file) let be.
if(EXISTS ${SUPPRESSIONS})
  file(READ ${SUPPRESSIONS} listed)
  string(REGEX MATCHALL "<suppress>[^<]*<id>unusedFunction</id>[^<]*<fileName>[^<]+</fileName>[^<]*(<symbolName>[^<]+</symbolName>)?"
         entries "${listed}")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "<fileName>([^<]+)</fileName>" _ "${entry}")
    set(let_file "${CMAKE_MATCH_1}")
    if(entry MATCHES "<symbolName>([^<]+)</symbolName>")
      set("let ${let_file} ${CMAKE_MATCH_1}" ON)
    else()
      set("let ${let_file}" ON)
    endif()
  endforeach()
endif()

# files.txt pairs each file read with what cppcheck recorded of it
# ("record:configuration:file"). Every name called anywhere counts, a
# test's call too; the definitions judged are the product's. A record is
# read whole and its separators made plain first: what cppcheck takes for
# a name may hold any text, and a ";" or "[" there would split or join
# CMake's lists. A specialisation ("decode < Status >") goes by its
# template's name.
file(STRINGS ${WORK}/cppcheck/files.txt records)
set(definitions "")
foreach(record IN LISTS records)
  if(NOT record MATCHES "^([^:]+):[^:]*:(.+)$")
    continue()
  endif()
  set(recorded "${WORK}/cppcheck/${CMAKE_MATCH_1}")
  set(read "${CMAKE_MATCH_2}")
  set(judged OFF)
  if(read MATCHES "${product_file}" AND NOT read MATCHES "${not_product}")
    set(judged ON)
  endif()
  file(READ ${recorded} text)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REGEX MATCHALL "<functioncall functionName=\"[^\"]+\"" calls "${text}")
  foreach(call IN LISTS calls)
    string(REGEX MATCH "functionName=\"([^\"]+)\"" _ "${call}")
    set("called ${CMAKE_MATCH_1}" ON)
  endforeach()
  if(judged)
    string(REGEX MATCHALL "<functiondecl functionName=\"[^\"]+\" lineNumber=\"[0-9]+\"" defined "${text}")
    foreach(definition IN LISTS defined)
      string(REGEX MATCH "functionName=\"([^\"]+)\" lineNumber=\"([0-9]+)\"" _ "${definition}")
      list(APPEND definitions "${read}:${CMAKE_MATCH_2}:${CMAKE_MATCH_1}")
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES definitions)
set(unused "")
foreach(definition IN LISTS definitions)
  string(REGEX MATCH "^(.+):([0-9]+):(.+)$" _ "${definition}")
  set(where "${CMAKE_MATCH_1}")
  set(line "${CMAKE_MATCH_2}")
  set(name "${CMAKE_MATCH_3}")
  string(REGEX REPLACE " <.*" "" name "${name}")
  if(DEFINED "called ${name}" OR DEFINED "let ${where} ${name}" OR DEFINED "let ${where}" OR name STREQUAL "main"
     OR name MATCHES "^operator")
    continue()
  endif()
  string(APPEND unused "  ${where}:${line}: unusedFunction: The function '${name}' is never used.\n")
endforeach()
if(unused)
  message(FATAL_ERROR "Functions without a caller (remove them, or list one the framework calls in "
                      "cmake/unused-functions.xml with the reason):\n${unused}")
endif()
