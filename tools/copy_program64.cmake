# Copies one program of the x86-64 build beside the i686 build's tests:
#   cmake -DFROM=exe -DTO=folder -P copy_program64.cmake
if(NOT EXISTS "${FROM}")
    message(FATAL_ERROR "${FROM} is missing: build the windows preset first.")
endif()
file(COPY "${FROM}" DESTINATION "${TO}")
