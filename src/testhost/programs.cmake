# The test host: the embedded interface and the real native methods over
# loopback HTTP, so that a browser can drive the interface in tests. Built
# with the tests only, and only where the server library is installed.
if(NOT PELKAN_TESTS)
  return()
endif()
if(NOT TARGET PkgConfig::HTTPLIB)
  message(STATUS "cpp-httplib not found: no pelkan-testhost (tools/install-deps.sh --test installs it)")
  return()
endif()
add_library(pelkan_testhost STATIC ${CMAKE_CURRENT_LIST_DIR}/server.cpp ${CMAKE_CURRENT_LIST_DIR}/test_shell.cpp)
target_link_libraries(pelkan_testhost PUBLIC pelkan_host pelkan_assets PkgConfig::HTTPLIB OpenSSL::Crypto Threads::Threads)
target_include_directories(pelkan_testhost PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
add_executable(pelkan-testhost ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(pelkan-testhost PRIVATE pelkan_testhost)
set_target_properties(pelkan-testhost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
