# Libraries take every source below their folder, so adding a file needs no
# edit here. Qt headers are precompiled once per target.
set(KOBU_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QVariantMap>
  <QtCore/QList> <QtCore/QHash> <QtCore/QDateTime> <QtCore/QJsonDocument>
  <QtCore/QPointer> <QtCore/QTimer> <optional> <functional> <memory>
  <vector> <QCoro/QCoroTask>)
# And for what draws with widgets (the widget library, the tests): the Qt
# Widgets headers most of their files include.
set(KOBU_PCH_WIDGET_HEADERS
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QBoxLayout>
  <QtWidgets/QLineEdit> <QtWidgets/QScrollArea> <QtWidgets/QFrame> <QtWidgets/QDialog>
  <QtGui/QPainter> <QtGui/QPainterPath> <QtCore/QVariantAnimation>)

function(kobu_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.qrc")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A static library of these sources with the project's settings.
function(kobu_static_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_precompile_headers(${name} PRIVATE ${KOBU_PCH_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
endfunction()

# A folder that so far holds only headers becomes an interface library.
function(kobu_library name dir)
  kobu_sources(sources "${dir}")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
  if(sources)
    kobu_sources(all "${dir}")
    kobu_static_library(${name} ${all})
    set(KOBU_LINK_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    set(KOBU_LINK_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# Links every object of the library into a small program, so a symbol the
# library uses but its own link interface does not provide (a widget in a
# library that does not link Qt Widgets) fails the build, not only a
# program that happens to pull that object in.
function(kobu_check_link_boundary library)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${library}_link_check.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
  add_executable(${library}_link_check "${source}")
  target_link_libraries(${library}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
endfunction()

# One CTest test running COMMAND; with SHARDS n, n tests (NAME:1 .. NAME:n)
# that each run every n-th test of the program (KOBU_TEST_SHARD, read by
# tests/support/test_main.cpp), so a program that mostly waits on servers
# and deadlines runs beside itself. COST (its seconds, roughly) starts the
# longest first; a test run on a clean machine has no times of its own yet.
function(kobu_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS;TIMEOUT;COST" "COMMAND;ENVIRONMENT")
  if(NOT arg_SHARDS)
    set(arg_SHARDS 1)
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  if(NOT arg_COST)
    set(arg_COST 0)
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(test_name "${name}")
    set(environment ${arg_ENVIRONMENT})
    if(arg_SHARDS GREATER 1)
      math(EXPR number "${index} + 1")
      set(test_name "${name}:${number}")
      list(APPEND environment "KOBU_TEST_SHARD=${index}/${arg_SHARDS}")
    endif()
    add_test(NAME "${test_name}" COMMAND ${arg_COMMAND})
    math(EXPR cost "${arg_COST} / ${arg_SHARDS}")
    set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${arg_TIMEOUT} COST ${cost})
  endforeach()
endfunction()
