# Fails when a file under SOURCE_DIR includes a header from a layer above its own.
#
#     cmake -DTABLE=<build>/folivra_layers.txt -DSOURCE_DIR=<src> -P check_includes.cmake
#
# TABLE is written by src/CMakeLists.txt from its layer declarations, one folder a line:
# "<folder> <layer>: <folders it may include>". Quoted includes whose first component is one of
# the table's folders are checked; anything else (Qt, moc output, local names) is not ours to
# judge. Every folder of SOURCE_DIR must have a layer, so a new one cannot slip past.

cmake_minimum_required(VERSION 3.25)

if(NOT TABLE OR NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DTABLE=<file> -DSOURCE_DIR=<dir> -P check_includes.cmake")
endif()
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)

file(STRINGS ${TABLE} rows)
set(known "")
foreach(row ${rows})
    if(NOT row MATCHES "^([a-z0-9_]+) ([a-z0-9_]+):(.*)$")
        message(FATAL_ERROR "${TABLE}: cannot read the row \"${row}\"")
    endif()
    set(folder ${CMAKE_MATCH_1})
    list(APPEND known ${folder})
    set(layer_of_${folder} ${CMAKE_MATCH_2})
    string(STRIP "${CMAKE_MATCH_3}" allowed)
    string(REPLACE " " ";" allowed "${allowed}")
    set(allowed_${folder} ${allowed})
endforeach()

set(faults 0)
set(checked 0)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(SORT folders)
foreach(folder ${folders})
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
        continue()
    endif()
    if(NOT folder IN_LIST known)
        message(NOTICE "src/${folder} belongs to no layer: declare it in src/CMakeLists.txt")
        math(EXPR faults "${faults} + 1")
        continue()
    endif()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
        ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(SORT files)
    foreach(file ${files})
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
            if(NOT header MATCHES "^([a-z0-9_]+)/")
                continue()
            endif()
            set(target ${CMAKE_MATCH_1})
            math(EXPR checked "${checked} + 1")
            if(NOT target IN_LIST known OR target IN_LIST allowed_${folder})
                continue()
            endif()
            string(REPLACE ";" " " may "${allowed_${folder}}")
            message(NOTICE "src/${file}: #include \"${header}\" runs up the layers "
                "(${folder} is in ${layer_of_${folder}}, ${target} in ${layer_of_${target}}; "
                "${folder} may include: ${may})")
            math(EXPR faults "${faults} + 1")
        endforeach()
    endforeach()
endforeach()

if(faults GREATER 0)
    message(FATAL_ERROR "${faults} include(s) against the layers")
endif()
message(STATUS "All ${checked} includes between our folders follow the layers")
