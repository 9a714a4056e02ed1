# The internet module's round trip: the tests register the real Telvanet3.so with the
# registration tool's code and create its class through the activation.
if(TARGET tests_internet AND TARGET Telvanet3)
  add_dependencies(tests_internet Telvanet3 regsvr)
  target_link_libraries(tests_internet PRIVATE zv_regsvr_lib)
  target_compile_definitions(tests_internet PRIVATE
    ZV_TELVANET3_MODULE="$<TARGET_FILE:Telvanet3>"
    ZV_TOPLIST_TEMPLATE_DIR="${PROJECT_SOURCE_DIR}/internet/templates")
endif()

# The content build ships the templates beside the program (TopList/Data), in every build.
# The module test drives a download from the engine's frame timer, as the game does.
if(TARGET tests_internet AND TARGET zv_engine)
  target_link_libraries(tests_internet PRIVATE zv_engine)
endif()
# The game's binding drives the real module too.
if(TARGET tests_game AND TARGET Telvanet3)
  add_dependencies(tests_game Telvanet3 regsvr)
  target_link_libraries(tests_game PRIVATE zv_regsvr_lib)
  target_compile_definitions(tests_game PRIVATE
    ZV_TELVANET3_MODULE="$<TARGET_FILE:Telvanet3>"
    ZV_TOPLIST_TEMPLATE_DIR="${PROJECT_SOURCE_DIR}/internet/templates")
endif()
