# Read by cpack before each generator. The same sources on the same machine give the same archive:
# its entries' times follow SOURCE_DATE_EPOCH (the last commit's time; a fixed one outside git) and a
# zip stores local times, hence UTC. A SOURCE_DATE_EPOCH given from outside wins.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(orv_epoch 1798761600) # 2027-01-01 00:00:00 UTC
    find_program(orv_git git)
    if(orv_git)
        execute_process(COMMAND ${orv_git} -C ${CPACK_ORV_SOURCE_DIR} log -1 --format=%ct
                        OUTPUT_VARIABLE orv_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                        RESULT_VARIABLE orv_git_result)
        if(orv_git_result EQUAL 0 AND orv_commit_time MATCHES "^[0-9]+$")
            set(orv_epoch ${orv_commit_time})
        endif()
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${orv_epoch})
endif()
set(ENV{TZ} UTC)
