# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread
# and <chrono>): cmake --toolchain cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CHEK_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${CHEK_MINGW_PREFIX}-gcc-posix ${CHEK_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${CHEK_MINGW_PREFIX}-g++-posix ${CHEK_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${CHEK_MINGW_PREFIX}-windres)

# Headers, libraries and packages (a Qt for Windows given in CMAKE_PREFIX_PATH, say) come from
# the target's root only; programs run at build time are the host's.
# A Qt for Windows in CMAKE_PREFIX_PATH is a root of its own.
set(CMAKE_FIND_ROOT_PATH /usr/${CHEK_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
