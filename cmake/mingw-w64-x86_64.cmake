# Cross-building for 64-bit Windows with Debian's mingw-w64, posix thread model (std::thread and
# the C++ runtime's threads need it). Used for the program (the windows-cross preset) and for the
# libraries scripts/build-windows.sh builds for it.
# KALV_WINDOWS_DEPS (cache or environment) names the prefix those libraries are installed in:
# packages, headers and libraries are then looked up there and in mingw's own folder only, never
# among the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kalv_target x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${kalv_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kalv_target}-g++-posix)
set(CMAKE_RC_COMPILER ${kalv_target}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

if(NOT KALV_WINDOWS_DEPS AND DEFINED ENV{KALV_WINDOWS_DEPS})
    set(KALV_WINDOWS_DEPS "$ENV{KALV_WINDOWS_DEPS}")
endif()
# try_compile projects read this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALV_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${kalv_target} ${KALV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(KALV_WINDOWS_DEPS)
    # pkg-config answers from the Windows libraries' .pc files alone.
    set(ENV{PKG_CONFIG_LIBDIR} "${KALV_WINDOWS_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()
