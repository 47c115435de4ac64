# The picture probe's cost: bytes read and time per probed JPEG, header-only
# reading against reading the whole file first (see probe_bench.cpp).
add_executable(probe_bench ${CMAKE_CURRENT_LIST_DIR}/probe_bench.cpp)
target_link_libraries(probe_bench PRIVATE orvelta_export orvelta_warnings)
target_compile_definitions(probe_bench PRIVATE
  ORVELTA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata")
