# orv_delay_import(target dll...): target imports each named system DLL (msi.dll, VERSION.dll) through
# a delay-import library, so that the DLL is first loaded at its first call, after the program has
# limited the DLL search to the system folder; a static import would be loaded before main from the
# program's own folder. dlltool makes each library from the toolchain's import library of that DLL.
set(ORV_DELAY_IMPORT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_delay_import.cmake)

function(orv_delay_import target)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        message(FATAL_ERROR "orv_delay_import reads x86-64 import libraries only")
    endif()
    foreach(dll ${ARGN})
        get_filename_component(stem ${dll} NAME_WE)
        string(TOLOWER ${stem} stem)
        set(delayed orv_delayed_${stem})
        if(NOT TARGET ${delayed})
            find_library(ORV_IMPORT_LIB_${stem} NAMES lib${stem}.a REQUIRED)
            set(out ${CMAKE_BINARY_DIR}/delay_import/lib${stem}_delayed.a)
            add_custom_command(OUTPUT ${out}
                COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
                        -DIMPORT_LIB=${ORV_IMPORT_LIB_${stem}} -DDLL=${dll} -DOUT=${out}
                        -P ${ORV_DELAY_IMPORT_SCRIPT}
                DEPENDS ${ORV_IMPORT_LIB_${stem}} ${ORV_DELAY_IMPORT_SCRIPT}
                COMMENT "Delay-import library of ${dll}"
                VERBATIM)
            add_custom_target(${delayed}_lib DEPENDS ${out})
            add_library(${delayed} STATIC IMPORTED GLOBAL)
            set_target_properties(${delayed} PROPERTIES IMPORTED_LOCATION ${out})
            add_dependencies(${delayed} ${delayed}_lib)
        endif()
        target_link_libraries(${target} PRIVATE ${delayed})
    endforeach()
endfunction()
