# The internet module's round trip: the tests register the real Telvanet3.so with the
# registration tool's code and create its class through the activation. The top-list page's
# templates and pictures are the built content's (the program folder's TopList/Data).
if(TARGET tests_internet AND TARGET Telvanet3)
  add_dependencies(tests_internet Telvanet3 regsvr)
  target_link_libraries(tests_internet PRIVATE zv_regsvr_lib)
  target_compile_definitions(tests_internet PRIVATE
    ZV_TELVANET3_MODULE="$<TARGET_FILE:Telvanet3>"
    ZV_TOPLIST_TEMPLATE_DIR="${ZV_BIN_DIR}/TopList/Data")
endif()

# The page tests read the built templates and pictures.
if(TARGET zv_content)
  foreach(t tests_internet tests_game)
    if(TARGET ${t})
      add_dependencies(${t} zv_content)
    endif()
  endforeach()
endif()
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
    ZV_TOPLIST_TEMPLATE_DIR="${ZV_BIN_DIR}/TopList/Data")
endif()
