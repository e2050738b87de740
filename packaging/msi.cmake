# Builds the per-user installer from orvpicker.wxs.in with wixl. Included (by the package target's
# script) or run as a script:
#   cmake -DORV_MSI_OUT=x.msi -DORV_MSI_VERSION=0.2.0 -DORV_MSI_UPGRADE_CODE=<guid> -DORV_MSI_DLL64=<path>
#         -DORV_MSI_DLL32=<path> -DORV_MSI_ORVPICK=<path> -DORV_MSI_LICENSE=<path> -DORV_MSI_NOTICES=<path>
#         -P packaging/msi.cmake
cmake_minimum_required(VERSION 3.25)

# Each version has its own product code, the same on every build of it, so that the upgrade code
# finds every earlier version and a rebuilt one is still the same product.
function(orv_build_msi out version upgrade_code dll64 dll32 orvpick license notices)
    find_program(ORV_WIXL wixl)
    if(NOT ORV_WIXL)
        message(FATAL_ERROR "wixl is missing: ./tools/setup.sh installs it (Debian's package wixl).")
    endif()
    if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
        message(FATAL_ERROR "The installer's version must be MAJOR.MINOR.PATCH, not '${version}'.")
    endif()
    cmake_path(ABSOLUTE_PATH out NORMALIZE)
    set(work ${out}.files)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    foreach(pair "${dll64}|orvpicker.dll" "${dll32}|orvpicker32.dll" "${orvpick}|orvpick.exe"
                 "${license}|LICENSE.txt" "${notices}|THIRD-PARTY-NOTICES.txt")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 from)
        list(GET pair 1 name)
        if(NOT EXISTS "${from}")
            message(FATAL_ERROR "The installer needs ${from}, which is missing: build the windows and windows32 "
                                "presets first, or make the release with ./tools/package.sh.")
        endif()
        file(COPY_FILE ${from} ${work}/${name})
    endforeach()
    # The cabinet keeps the files' times: those of the sources' last commit when the package step
    # gives one, so that the same sources make the same cabinet.
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        file(GLOB copies ${work}/*)
        execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${copies} RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "The installer's files could not be given the time $ENV{SOURCE_DATE_EPOCH}.")
        endif()
    endif()
    string(UUID ORV_MSI_PRODUCT_CODE NAMESPACE ${upgrade_code} NAME "orvpicker ${version}" TYPE SHA1 UPPER)
    set(ORV_MSI_VERSION ${version})
    set(ORV_MSI_UPGRADE_CODE ${upgrade_code})
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/orvpicker.wxs.in ${work}/orvpicker.wxs @ONLY)
    execute_process(COMMAND ${ORV_WIXL} --arch x64 --output ${out} orvpicker.wxs
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT EXISTS ${out})
        message(FATAL_ERROR "wixl failed (${result}) on ${work}/orvpicker.wxs:\n${errors}")
    endif()
    file(REMOVE_RECURSE ${work})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    orv_build_msi("${ORV_MSI_OUT}" "${ORV_MSI_VERSION}" "${ORV_MSI_UPGRADE_CODE}" "${ORV_MSI_DLL64}"
                  "${ORV_MSI_DLL32}" "${ORV_MSI_ORVPICK}" "${ORV_MSI_LICENSE}" "${ORV_MSI_NOTICES}")
endif()
