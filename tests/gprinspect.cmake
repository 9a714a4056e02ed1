# The archive inspector on a good and a damaged archive: exit code 0 and a listing for the
# good one, a one-line reason and a non-zero exit code for the damaged one.
if(TARGET gprinspect)
  set(ZV_GPR_SAMPLES ${CMAKE_CURRENT_SOURCE_DIR}/data/engine/resources)
  add_test(NAME gprinspect.lists_a_good_archive COMMAND gprinspect ${ZV_GPR_SAMPLES}/sample.gpr)
  set_tests_properties(gprinspect.lists_a_good_archive PROPERTIES
    PASS_REGULAR_EXPRESSION "Subject  offset 2766  size 460" LABELS tests_tools)
  add_test(NAME gprinspect.decodes_a_level_stream
           COMMAND gprinspect ${ZV_GPR_SAMPLES}/sample.gpr Subjects Subject)
  set_tests_properties(gprinspect.decodes_a_level_stream PROPERTIES
    PASS_REGULAR_EXPRESSION "level 0 key 1 flag 0 at 2994" LABELS tests_tools)
  add_test(NAME gprinspect.decodes_a_class_list
           COMMAND gprinspect ${ZV_GPR_SAMPLES}/sample.gpr Strings PixSetGP)
  set_tests_properties(gprinspect.decodes_a_class_list PROPERTIES
    PASS_REGULAR_EXPRESSION "2 Ball" LABELS tests_tools)
  add_test(NAME gprinspect.refuses_a_damaged_archive COMMAND gprinspect ${ZV_GPR_SAMPLES}/damaged.gpr)
  set_tests_properties(gprinspect.refuses_a_damaged_archive PROPERTIES WILL_FAIL TRUE LABELS tests_tools)
  add_test(NAME gprinspect.refuses_a_truncated_archive COMMAND gprinspect ${ZV_GPR_SAMPLES}/truncated.gpr)
  set_tests_properties(gprinspect.refuses_a_truncated_archive PROPERTIES WILL_FAIL TRUE LABELS tests_tools)
  add_test(NAME gprinspect.names_what_is_cut COMMAND gprinspect ${ZV_GPR_SAMPLES}/truncated.gpr)
  set_tests_properties(gprinspect.names_what_is_cut PROPERTIES
    PASS_REGULAR_EXPRESSION "entry 'Subject' of group 'Subjects' starts at 2766, past the end" LABELS tests_tools)
endif()
