# The product's one version reaches code through orvpicker_version.h and the file properties through
# a VERSIONINFO resource that orv_version_resource adds to a binary.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/orvpicker_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

# orv_version_resource(target "description" [shipped-name]): the original file name is the target's
# output file name, or the name under which the release ships it.
function(orv_version_resource target description)
    get_target_property(type ${target} TYPE)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    if(type STREQUAL "SHARED_LIBRARY")
        set(ORV_RC_FILETYPE VFT_DLL)
        set(ORV_RC_FILE ${name}.dll)
    else()
        set(ORV_RC_FILETYPE VFT_APP)
        set(ORV_RC_FILE ${name}.exe)
    endif()
    if(ARGC GREATER 2)
        set(ORV_RC_FILE ${ARGV2})
    endif()
    set(ORV_RC_DESCRIPTION "${description}")
    set(ORV_RC_NAME ${name})
    set(rc ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
