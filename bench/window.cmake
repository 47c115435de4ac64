# A run from the main window, against the same run without it (see
# window_run.cpp); needs the window program.
if(TARGET orvelta_window)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  add_executable(window_run ${CMAKE_CURRENT_LIST_DIR}/window_run.cpp)
  target_link_libraries(window_run PRIVATE orvelta_window Qt6::Test orvelta_warnings)
  orvelta_beside_prober(window_run)
endif()
