# Cross-builds for 64-bit Windows with mingw-w64 (the posix thread model, for
# std::thread). The tests run through wine: ctest starts every test program
# with the emulator below.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DORVELTA_WIN_DEPS=<prefix with libjpeg> -DORVELTA_WINDOW=OFF -DORVELTA_BENCH=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVELTA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVELTA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVELTA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVELTA_MINGW}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Libraries for the target come from the cross toolchain's root and the deps
# prefix, never from the build machine; programs (nasm, pkg-config) from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVELTA_MINGW})
if(ORVELTA_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ORVELTA_WIN_DEPS})
  # pkg-config looks at the deps prefix only, so the build machine's libjpeg
  # can't be picked up by mistake.
  set(ENV{PKG_CONFIG_LIBDIR} ${ORVELTA_WIN_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVELTA_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe without the compiler's run-time DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Installed and packaged programs go to the top of their folder, as Windows
# programs are unpacked and run.
set(CMAKE_INSTALL_BINDIR . CACHE STRING "Programs, relative to the install prefix")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
