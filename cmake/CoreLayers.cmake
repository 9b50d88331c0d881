# The cores (every target named *_core) hold models, wording and layout
# arithmetic with Qt Core and Gui at most; their widget targets draw them.
# The build keeps it so instead of leaving it to discipline:
# - configuring fails when a core links Qt6::Widgets, directly or through
#   any target it links;
# - each core reads cmake/no-widgets first, whose QtWidgets/qtwidgetsglobal.h
#   stops the compile of any widget header, even one reached by its full
#   <QtWidgets/...> name through Qt's own include folder;
# - the tests no_widgets.<core> compile probes with each Qt core's own
#   include path and definitions and check that <QWidget> and
#   <QtWidgets/QWidget> fail while the Qt headers they may use build.

# Called once every target exists.
function(bramblecot_check_core_layers)
  _bramblecot_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    if(NOT t MATCHES "_core$")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    _bramblecot_links(${t} "^Qt6::Widgets$" widgets)
    if(widgets)
      message(FATAL_ERROR "${t} links Qt6::Widgets (directly or through a target it links): "
                          "a core holds no widget; link visual_core, not visual")
    endif()
    target_include_directories(${t} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cmake/no-widgets)

    _bramblecot_links(${t} "^Qt6::Core$" qt)
    if(qt AND BRAMBLECOT_QT AND NOT BRAMBLECOT_FUZZ)
      add_test(NAME no_widgets.${t}
        COMMAND ${CMAKE_COMMAND}
          -DCOMPILER=${CMAKE_CXX_COMPILER}
          -DSTANDARD=${CMAKE_CXX23_STANDARD_COMPILE_OPTION}
          "-DINCLUDES=$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>"
          "-DDEFINITIONS=$<TARGET_PROPERTY:${t},COMPILE_DEFINITIONS>"
          -DWORK=${CMAKE_BINARY_DIR}/no_widgets/${t}
          -P ${CMAKE_SOURCE_DIR}/cmake/NoWidgetsProbe.cmake)
    endif()
  endforeach()
endfunction()
