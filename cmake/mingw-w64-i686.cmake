# Cross build for 32-bit Windows: the library for 32-bit hosts.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORV_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
