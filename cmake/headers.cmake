# Each library publishes its own folder and nothing else, so that code can include only the
# headers of what it links: `#include "app/Unit1.h"` in the command line fails to compile.
# The folder is linked into <build>/include/<library>/, which becomes the library's public
# include path (the repository root never is). Where the system refuses a link (Windows
# without developer mode) the headers are copied at configure time instead.
function(chek_publish_headers target)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${root})
    # Made anew at each configure, so that a moved checkout is followed.
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC RESULT failed)
    if(failed)
        file(COPY ${CMAKE_CURRENT_SOURCE_DIR}/ DESTINATION ${root}/${folder}
             FILES_MATCHING PATTERN "*.h")
    endif()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
