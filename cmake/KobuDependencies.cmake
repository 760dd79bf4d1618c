# Every dependency is a Debian package; a missing one stops configuration
# with the package to install (scripts/setup installs them all).
include(FindPkgConfig)

function(kobu_require_package found debian_package what)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package '${debian_package}' (or run scripts/setup)")
  endif()
endfunction()

set(KOBU_QT_MODULES
  Core:qt6-base-dev Gui:qt6-base-dev Widgets:qt6-base-dev Network:qt6-base-dev
  Sql:qt6-base-dev PrintSupport:qt6-base-dev Svg:qt6-svg-dev SvgWidgets:qt6-svg-dev
  Pdf:qt6-pdf-dev Multimedia:qt6-multimedia-dev Charts:qt6-charts-dev
  HttpServer:qt6-httpserver-dev WebSockets:qt6-websockets-dev Test:qt6-base-dev)
foreach(entry IN LISTS KOBU_QT_MODULES)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 module)
  list(GET parts 1 package)
  find_package(Qt6 QUIET COMPONENTS ${module})
  kobu_require_package(Qt6${module}_FOUND ${package} "Qt 6 module ${module}")
endforeach()

find_package(QCoro6 QUIET COMPONENTS Core Network)
kobu_require_package(QCoro6_FOUND qcoro-qt6-dev "QCoro6")

pkg_check_modules(QRENCODE QUIET IMPORTED_TARGET libqrencode)
kobu_require_package(QRENCODE_FOUND libqrencode-dev "libqrencode")
pkg_check_modules(XLSXWRITER QUIET IMPORTED_TARGET xlsxwriter)
kobu_require_package(XLSXWRITER_FOUND libxlsxwriter-dev "libxlsxwriter")
pkg_check_modules(SODIUM QUIET IMPORTED_TARGET libsodium)
kobu_require_package(SODIUM_FOUND libsodium-dev "libsodium")
# The PostgreSQL store's client library.
pkg_check_modules(PQ QUIET IMPORTED_TARGET libpq)
kobu_require_package(PQ_FOUND libpq-dev "libpq")

if(KOBU_BUILD_TESTS)
  find_package(GTest QUIET)
  kobu_require_package(GTest_FOUND libgtest-dev "GoogleTest")
endif()
if(KOBU_BUILD_BENCH)
  find_package(benchmark QUIET)
  kobu_require_package(benchmark_FOUND libbenchmark-dev "Google Benchmark")
endif()

qt_standard_project_setup()
