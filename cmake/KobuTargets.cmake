# Libraries take every source below their folder, so adding a file needs no
# edit here. Qt headers are precompiled once per target.
set(KOBU_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QVariantMap>
  <QtCore/QList> <QtCore/QHash> <QtCore/QDateTime> <QtCore/QJsonDocument>
  <QtCore/QPointer> <QtCore/QTimer> <optional> <functional> <memory>
  <vector> <QCoro/QCoroTask>)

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
