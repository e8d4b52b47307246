# The tests that need a real kernel run inside a QEMU guest (tests/device/).
add_subdirectory(device)
