# cmake -DCOMPILER=... -DSTANDARD=-std=... -DINCLUDES=a;b -DDEFINITIONS=X;Y -DWORK=dir -P NoWidgetsProbe.cmake
# Compiles small probes with one core's include path and definitions: Qt
# Core's headers (and Gui's, where the core links it) must build, so the
# flags are the core's own and work, and every way of naming a widget
# header must fail.

cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
# The first error ends a probe: what follows it would be parsed for nothing.
set(flags ${STANDARD} -fPIC -fsyntax-only -Wfatal-errors)
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
foreach(definition ${DEFINITIONS})
  list(APPEND flags -D${definition})
endforeach()

function(probe name text out_result out_errors)
  file(WRITE ${WORK}/${name}.cpp "${text}\n")
  execute_process(COMMAND ${COMPILER} ${flags} ${WORK}/${name}.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_errors} "${errors}" PARENT_SCOPE)
endfunction()

if("QT_GUI_LIB" IN_LIST DEFINITIONS)
  set(allowed "#include <QColor>\n#include <QPainterPath>")
else()
  set(allowed "#include <QString>")
endif()
probe(allowed "${allowed}" result errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Qt headers the core may use do not build with its flags:\n${errors}")
endif()

foreach(header QWidget QtWidgets/QWidget QtWidgets/QPushButton)
  string(MAKE_C_IDENTIFIER ${header} name)
  probe(${name} "#include <${header}>" result errors)
  if(result EQUAL 0)
    message(FATAL_ERROR "a core can include <${header}>")
  endif()
  if(NOT errors MATCHES "No such file or directory|file not found|a core target holds no widget")
    message(FATAL_ERROR "<${header}> failed for another reason than its being a widget header:\n${errors}")
  endif()
endforeach()
