# The benchmark's photo collection: make_tree writes it (see bench/run.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_JPEG REQUIRED IMPORTED_TARGET libjpeg)

add_executable(make_tree
  ${CMAKE_CURRENT_LIST_DIR}/make_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_content.cpp
)
target_link_libraries(make_tree PRIVATE PkgConfig::BENCH_JPEG orvelta_warnings)

# Runs commands in alternation and reports medians and ratios.
add_executable(bench_runner ${CMAKE_CURRENT_LIST_DIR}/bench_runner.cpp)
target_link_libraries(bench_runner PRIVATE orvelta_warnings)

# The JPEG probe over a tree: header only, or each file read whole first.
add_executable(probe_walk ${CMAKE_CURRENT_LIST_DIR}/probe_walk.cpp)
target_link_libraries(probe_walk PRIVATE orvelta_export orvelta_warnings)

# Bytes the probe of --formats all reads per file, per format.
add_executable(format_walk ${CMAKE_CURRENT_LIST_DIR}/format_walk.cpp)
target_link_libraries(format_walk PRIVATE orvelta_export orvelta_warnings)
orvelta_beside_prober(format_walk)

# An export through a listing that waits like a network share.
add_executable(latency_bench ${CMAKE_CURRENT_LIST_DIR}/latency_bench.cpp)
target_link_libraries(latency_bench PRIVATE orvelta_export orvelta_warnings)
orvelta_beside_prober(latency_bench)

# The yardstick: a plain walk, with and without header reads.
add_executable(plain_walk ${CMAKE_CURRENT_LIST_DIR}/plain_walk.cpp)
target_link_libraries(plain_walk PRIVATE orvelta_warnings)
