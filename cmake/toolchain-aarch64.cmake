# Cross build for the handhelds' 64-bit ARM boards with Debian's cross compilers
# (g++-aarch64-linux-gnu), whose programs run here under qemu-user: ctest and
# gtest_discover_tests start every target program through CMAKE_CROSSCOMPILING_EMULATOR.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake \
#     [-DQUIB_ARM_SYSROOT=build-arm/sysroot]
# make test-arm fills the sysroot first (tools/arm-sysroot): the target's libpng and zlib,
# headers and static archives, unpacked from Debian's arm64 packages, through which the kit's
# font library and the PNG comparisons are built for the target too. Without it (or where the
# packages could not be fetched) the build has neither, and those tests skip.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUIB_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUIB_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUIB_CROSS_TRIPLE}-g++)

set(QUIB_ARM_SYSROOT "" CACHE PATH
  "Target libraries beside the C library: a directory with usr/include and usr/lib/${QUIB_CROSS_TRIPLE}")
# The compiler checks' projects read this file again; they get the same roots.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUIB_ARM_SYSROOT)

# Debian keeps the target's C library beside the host's, in /usr/aarch64-linux-gnu (include/,
# lib/), which the compiler knows by itself. It is no sysroot in the --sysroot sense (there is
# no usr/ inside), so libraries and packages are searched under it and under QUIB_ARM_SYSROOT
# only: with the multiarch directory, <root>/usr/lib/aarch64-linux-gnu, that one is laid out
# like a Debian system. The host's /usr is no root, so none of its headers or libraries can be
# taken for the target's; programs (nm, sh, the code generators) still come from the host.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUIB_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${QUIB_CROSS_TRIPLE})
if(QUIB_ARM_SYSROOT AND IS_DIRECTORY "${QUIB_ARM_SYSROOT}/usr")
  list(APPEND CMAKE_FIND_ROOT_PATH "${QUIB_ARM_SYSROOT}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user, or its static build; -L gives it the target's dynamic loader and libraries. The
# sysroot's libraries are static archives, so the programs need no others.
find_program(QUIB_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUIB_QEMU_AARCH64} -L /usr/${QUIB_CROSS_TRIPLE})
