# The installed kit (tests/install/install_test.sh): installed into a scratch prefix from this
# build, then used the ways an application developer uses it. It needs the whole build, so it
# runs in the plain native build only.
if(NOT QUIB_SYSTEM_TESTS OR QUIB_TESTS_ONLY)
  return()
endif()
add_test(NAME install_package
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/install_test.sh ${PROJECT_BINARY_DIR}
          ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/install_package ${CMAKE_COMMAND}
          ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} $<IF:$<BOOL:${BUILD_SHARED_LIBS}>,shared,static>)
set_tests_properties(install_package PROPERTIES TIMEOUT 180)
