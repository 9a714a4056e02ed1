# The maker's signing tool end to end: a key pair, a signed file that verifies, and the same
# file changed afterwards, which does not.
if(TARGET update_sign)
  add_test(NAME update_sign.signs_and_verifies
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:update_sign>
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/update_sign_work
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/update_sign_check.cmake)
  set_tests_properties(update_sign.signs_and_verifies PROPERTIES LABELS tests_tools)
endif()
