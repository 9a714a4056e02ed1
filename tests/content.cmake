# The built default content, read by the archive inspector: every archive and the level
# stream decode without a complaint (exit code 0).
if(TARGET gprinspect AND TARGET zv_content)
  set(_res ${ZV_BIN_DIR}/Resource)
  foreach(archive Zarvelune3.bif Zarvelune.cls Zarvelune.LV)
    add_test(NAME ContentInspect.${archive} COMMAND gprinspect ${_res}/${archive})
    set_tests_properties(ContentInspect.${archive} PROPERTIES LABELS tests_tools)
  endforeach()
  set(_entries
    "Zarvelune.LV|Subjects|Subject|level"
    "Zarvelune3.bif|Strings|PixSetGP|classlist"
    "Zarvelune3.bif|Cfg|KeyAssignList|records"
    "Zarvelune.cls|Classes_Unit|Paddle|component"
    "Zarvelune.cls|GeneralObject_Unit|Ball|component"
    "Zarvelune.cls|Classes_Weapons|Fire_Bal|component")
  foreach(e IN LISTS _entries)
    string(REPLACE "|" ";" parts "${e}")
    list(GET parts 0 file)
    list(GET parts 1 group)
    list(GET parts 2 entry)
    list(GET parts 3 kind)
    add_test(NAME ContentInspect.${group}.${entry} COMMAND gprinspect ${_res}/${file} ${group} ${entry} ${kind})
    set_tests_properties(ContentInspect.${group}.${entry} PROPERTIES LABELS tests_tools)
  endforeach()
endif()

# The compiler's own checks (bad sources, determinism) run in the tools tests.
if(TARGET tests_tools AND TARGET zv_content_lib)
  target_link_libraries(tests_tools PRIVATE zv_content_lib)
endif()
