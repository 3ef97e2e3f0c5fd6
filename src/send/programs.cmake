# pelkan-send: one send request on standard input, one JSON line out.
add_executable(pelkan-send ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(pelkan-send PRIVATE pelkan_send)
set_target_properties(pelkan-send PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
