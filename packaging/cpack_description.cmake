# Run by cpack after each generator, on the packages it made, before they are copied out. cpack's
# description of the release (the .json) names the build tree, which means nothing where the
# release goes: the project's folder becomes ".", and the description file (a path of this
# machine's cmake) is left out.
foreach(orv_json ${CPACK_PACKAGE_FILES})
    if(NOT orv_json MATCHES "\\.json$")
        continue()
    endif()
    file(READ ${orv_json} orv_description)
    string(JSON orv_projects LENGTH "${orv_description}" projects)
    math(EXPR orv_last "${orv_projects} - 1")
    foreach(i RANGE ${orv_last})
        string(JSON orv_description SET "${orv_description}" projects ${i} directory "\".\"")
    endforeach()
    string(JSON orv_description REMOVE "${orv_description}" packageDescriptionFile)
    foreach(orv_tree ${CPACK_PACKAGE_DIRECTORY} ${CPACK_ORV_BUILD_DIR} ${CPACK_ORV_SOURCE_DIR})
        string(FIND "${orv_description}" "${orv_tree}" orv_at)
        if(NOT orv_at EQUAL -1)
            message(FATAL_ERROR "${orv_json} still holds ${orv_tree}:\n${orv_description}")
        endif()
    endforeach()
    file(WRITE ${orv_json} "${orv_description}\n")
endforeach()
