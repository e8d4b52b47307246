# Cross build for the handhelds' 64-bit ARM boards with Debian's cross compilers
# (g++-aarch64-linux-gnu), whose programs run here under qemu-user: ctest and
# gtest_discover_tests start every target program through CMAKE_CROSSCOMPILING_EMULATOR.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUIB_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUIB_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUIB_CROSS_TRIPLE}-g++)

# Debian keeps the target's C library beside the host's, in /usr/aarch64-linux-gnu (include/,
# lib/), and the multiarch packages of the target (zlib1g-dev:arm64) in /usr/lib/aarch64-linux-gnu
# under the host's /usr. The compiler knows both by itself. It is no sysroot in the --sysroot
# sense (there is no usr/ inside), so libraries and packages are searched under these two roots
# only, where the multiarch directory keeps the host's own libraries out of reach; programs
# (nm, sh, the code generators) still come from the host.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUIB_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${QUIB_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user, or its static build; -L gives it the target's dynamic loader and libraries.
find_program(QUIB_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUIB_QEMU_AARCH64} -L /usr/${QUIB_CROSS_TRIPLE})
