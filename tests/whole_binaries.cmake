# A test binary run by hand runs all its cases in one process, where ctest gives each case its
# own: each case after the first must find the kit as a new process has it (test_process.cpp).
# A few binaries whose cases reach most modules (the graphics core, the log with its once-read
# environment, the keyboard over the main loop) run whole here, so that module state added
# without a reset is noticed; and a binary with cases that need a process of their own must
# refuse to run them together before any case starts, saying how to run them.
if(QUIB_TESTS_ONLY)
  return()
endif()

foreach(binary gfx_test log_test ime_test)
  add_test(NAME whole_binary.${binary} COMMAND ${binary})
  set_tests_properties(whole_binary.${binary} PROPERTIES TIMEOUT 120)
endforeach()

# sh is the host's, so a cross build names the emulator that runs the program.
add_test(NAME whole_binary.input_test_refuses
  COMMAND sh -c "out=$(\"$@\" 2>&1); rc=$?; printf '%s\\n' \"$out\"; [ $rc -ne 0 ] && ! printf '%s\\n' \"$out\" | grep -q '^\\[ RUN' && printf '%s\\n' \"$out\" | grep -qF \"run them with ctest (ctest -R '^ReaderTest\""
          whole_binary ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:input_test>)
set_tests_properties(whole_binary.input_test_refuses PROPERTIES TIMEOUT 60)
