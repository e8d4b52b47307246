# The examples' screens driven through the application test harness alone, as an application's
# own tests would drive them: the gallery's screens library links their sources, and the
# screens are compared with the PNG references in tests/golden/harness/ (written with
# QUIB_TESTING_UPDATE=1), the palettes' screens with the kit's golden renders. The font library
# comes before the host stubs, as for examples_test.
if(NOT TARGET quib_testing)
  return()
endif()
quib_add_test(examples_harness_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/examples_harness.cpp
  LIBS quib_testing quib_gallery_screens ${QUIB_SHIPPED_FONT_LIBS})
if(TARGET examples_harness_test)
  # notify_sender's Send posts to the development daemon, which building the test builds.
  add_dependencies(examples_harness_test quib-notifyd)
  quib_program_path(daemon quib-notifyd)
  target_compile_definitions(examples_harness_test PRIVATE
    QUIB_HARNESS_REFS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden/harness"
    QUIB_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden" QUIB_NOTIFYD_PATH="${daemon}")
endif()
