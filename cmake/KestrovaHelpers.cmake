# Warnings for our own targets: the code builds without any.
function(kestrova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual)
endfunction()

# One layer of the app as a static library: `kestrova_layer(<name> SOURCES <files> USES <libs>)`
# builds kestrova-<name>. USES names the layers (and Qt modules) it may use; the includes of its
# files must stay within them (scripts/check-layers.sh checks that).
function(kestrova_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES" ${ARGN})
  add_library(kestrova-${name} STATIC ${ARG_SOURCES})
  target_include_directories(kestrova-${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kestrova-${name} PUBLIC ${ARG_USES})
  kestrova_warnings(kestrova-${name})
endfunction()

# The views of one layer as a QML module of their own:
#   kestrova_views(<name> URI <uri> QML <files> [SINGLETONS <files>] [SOURCES <files>]
#                  [RESOURCES <files>] USES <libs>)
# builds kestrova-<name>-views and its plugin kestrova-<name>-viewsplugin (class <uri with dots
# as underscores>Plugin, imported by programs through app/qml/ViewModules.h). SOURCES are the
# registration headers and the C++ that only views need.
function(kestrova_views name)
  cmake_parse_arguments(ARG "" "URI" "QML;SINGLETONS;SOURCES;RESOURCES;USES" ${ARGN})
  set(target kestrova-${name}-views)
  string(REPLACE "." "/" path ${ARG_URI})
  string(REPLACE "." "_" class ${ARG_URI})
  set_source_files_properties(${ARG_SINGLETONS} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  # The views sit beside the module's qmldir, so each sees the module's C++ types without an
  # import of its own module.
  foreach(file ${ARG_QML} ${ARG_SINGLETONS})
    get_filename_component(alias ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${alias})
  endforeach()
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${path}
    CLASS_NAME ${class}Plugin
    QML_FILES ${ARG_QML} ${ARG_SINGLETONS}
    RESOURCES ${ARG_RESOURCES}
    SOURCES ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  # The generated type registrations include each registration header by its bare name.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/qml)
  target_link_libraries(${target} PUBLIC ${ARG_USES} Qt6::Gui Qt6::Qml Qt6::Quick
    Qt6::QuickControls2)
  # The QML compiler generates code that shadows; our own code here keeps to the rest.
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # Qt 6.4's ahead-of-time compiler mistypes bindings to QML_FOREIGN types (they read as
  # undefined); byte code only keeps the bindings right.
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS "--only-bytecode")
endfunction()

# One GoogleTest executable per folder of tests/.
function(kestrova_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  kestrova_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
