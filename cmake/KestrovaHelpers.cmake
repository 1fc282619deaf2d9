# Warnings for our own targets: the code builds without any.
function(kestrova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual)
endfunction()

# QML views live beside the C++ of their subsystem (shopping/qml, home/qml, ...).
# Each folder hands its views and QML registration headers to the one QML module "Kestrova"
# that app/ builds.
function(kestrova_qml)
  cmake_parse_arguments(ARG "" "" "QML;SOURCES;RESOURCES" ${ARGN})
  foreach(f ${ARG_QML})
    set_property(GLOBAL APPEND PROPERTY KESTROVA_QML_FILES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  foreach(f ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY KESTROVA_QML_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  foreach(f ${ARG_RESOURCES})
    set_property(GLOBAL APPEND PROPERTY KESTROVA_QML_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

# One GoogleTest executable per folder of tests/.
function(kestrova_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  kestrova_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
