# The backend's suites once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that a use after free or undefined
# behaviour fails the tests: the store on SQLite, the same suite through a
# real kobu-server, and the server's own suite with the real program. Tests
# that drive the application's screens stay out (they need the application,
# which this build leaves out), and so do those that measure memory, which
# the sanitizers' own bookkeeping inflates.
add_library(kobu_sanitized_test_support STATIC
  support/test_main.cpp support/test_support.cpp support/backend_fixture.cpp support/served_backend.cpp
  support/row_tables.cpp)
target_include_directories(kobu_sanitized_test_support PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(kobu_sanitized_test_support PUBLIC kobu_backend Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
set_target_properties(kobu_sanitized_test_support PROPERTIES AUTOMOC ON)

# The support headers that bring the application with them.
set(application "app/|host/")
file(GLOB support_headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.h")
foreach(header IN LISTS support_headers)
  file(STRINGS "${header}" uses REGEX "#include \"(app|host)/")
  if(uses)
    get_filename_component(file "${header}" NAME)
    string(APPEND application "|tests/support/${file}")
  endif()
endforeach()

# The crowd and the server's memory are measured only in the other build.
set(unsanitized_files "backend/remote/crowded_network_test.cpp" "backend/remote/server_memory_test.cpp")

foreach(rel backend/embedded backend/remote)
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${rel}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${rel}/*.h")
  foreach(file IN LISTS unsanitized_files)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" uses REGEX "#include \"(${application})")
    if(uses)
      list(REMOVE_ITEM sources "${source}")
    endif()
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kobu_sanitized_test_support)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${name} PRIVATE KOBU_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${rel}")
endforeach()
add_dependencies(test_backend_embedded kobu-backend)
target_compile_definitions(test_backend_embedded PRIVATE KOBU_BACKEND_TOOL="$<TARGET_FILE:kobu-backend>")
add_dependencies(test_backend_remote kobu-server)
target_compile_definitions(test_backend_remote PRIVATE KOBU_SERVER_PROGRAM="$<TARGET_FILE:kobu-server>")

# The first finding ends the program, and fails its test (kobu-server's too,
# through the tests that start it); what Qt's own headers do, and what stays
# allocated by design when a program ends, are left out.
set(sanitized "QT_QPA_PLATFORM=offscreen;KOBU_DATABASE=:memory:;ASAN_OPTIONS=abort_on_error=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/ubsan_suppressions.txt"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan_suppressions.txt")
kobu_add_test(sanitized/backend/embedded COMMAND test_backend_embedded SHARDS 2 COST 200 TIMEOUT 1200
  ENVIRONMENT ${sanitized})
kobu_add_test(sanitized/backend/embedded/remote COMMAND test_backend_embedded SHARDS 2 COST 200 TIMEOUT 1200
  ENVIRONMENT ${sanitized} "KOBU_TEST_BACKEND=remote")
kobu_add_test(sanitized/backend/remote COMMAND test_backend_remote SHARDS 3 COST 300 TIMEOUT 1200
  ENVIRONMENT ${sanitized})
