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

# A folder that so far holds only headers becomes an interface library.
function(kobu_library name dir)
  kobu_sources(sources "${dir}")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
  if(sources)
    kobu_sources(all "${dir}")
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_precompile_headers(${name} PRIVATE ${KOBU_PCH_HEADERS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    set(KOBU_LINK_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    set(KOBU_LINK_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()
