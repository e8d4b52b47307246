# The notification tests (notify_test.cpp, a plain test) start the development daemon as a
# real peer process: its path (quib_program_path) is compiled in, and building the test builds
# it.
if(TARGET notify_test)
  add_dependencies(notify_test quib-notifyd)
  quib_program_path(daemon quib-notifyd)
  target_compile_definitions(notify_test PRIVATE QUIB_NOTIFYD_PATH="${daemon}")
endif()
