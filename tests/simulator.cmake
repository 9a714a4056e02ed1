# The end-to-end play-through runs the simulator in the tools tests.
if(TARGET tests_tools AND TARGET zv_simulator_lib)
  target_link_libraries(tests_tools PRIVATE zv_simulator_lib)
endif()
