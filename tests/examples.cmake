# The examples (examples_test.cpp, a plain test): the programs run as a user runs them, their
# paths and the development daemon's compiled in, and building the test builds them; their
# screens driven in the test itself, through the gallery's table of screens, which links
# their sources. Frames are compared with the golden references in tests/golden/ (PNG, read
# by the gallery's reader).
quib_add_test(examples_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/examples_test.cpp
  LIBS quib_gallery_screens ${QUIB_SHIPPED_FONT_LIBS})
if(TARGET examples_test)
  add_dependencies(examples_test quib-notifyd minimal settings notify_sender)
  # The test starts each program with execve, which cannot run a foreign program by itself: in
  # a cross build a script runs it through the emulator, as ctest runs the test.
  set(definitions QUIB_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
  foreach(pair QUIB_NOTIFYD_PATH:quib-notifyd QUIB_MINIMAL_PATH:minimal QUIB_SETTINGS_PATH:settings
               QUIB_NOTIFY_SENDER_PATH:notify_sender)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 target)
    set(program $<TARGET_FILE:${target}>)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
      set(program ${CMAKE_CURRENT_BINARY_DIR}/${target}-emulated)
      file(GENERATE OUTPUT ${program}
        CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${target}>\" \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
    endif()
    list(APPEND definitions ${name}="${program}")
  endforeach()
  target_compile_definitions(examples_test PRIVATE ${definitions})
endif()
