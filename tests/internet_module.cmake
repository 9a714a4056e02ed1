# The internet module's round trip: the tests register the real Telvanet3.so with the
# registration tool's code and create its class through the activation. The top-list page
# templates go next to the program, in the page's folder.
if(TARGET tests_internet AND TARGET Telvanet3)
  add_dependencies(tests_internet Telvanet3 regsvr)
  target_link_libraries(tests_internet PRIVATE zv_regsvr_lib)
  target_compile_definitions(tests_internet PRIVATE
    ZV_TELVANET3_MODULE="$<TARGET_FILE:Telvanet3>"
    ZV_TOPLIST_TEMPLATE_DIR="${PROJECT_SOURCE_DIR}/internet/templates")
endif()

file(GLOB ZV_TOPLIST_TEMPLATES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/internet/templates/*.htm)
if(ZV_TOPLIST_TEMPLATES)
  set(ZV_TOPLIST_TEMPLATE_OUT ${ZV_BIN_DIR}/TopList/Data)
  add_custom_target(zv_toplist_templates ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZV_TOPLIST_TEMPLATE_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZV_TOPLIST_TEMPLATES} ${ZV_TOPLIST_TEMPLATE_OUT}
    COMMENT "Top-list page templates"
    VERBATIM)
endif()
# The module test drives a download from the engine's frame timer, as the game does.
if(TARGET tests_internet AND TARGET zv_engine)
  target_link_libraries(tests_internet PRIVATE zv_engine)
endif()
