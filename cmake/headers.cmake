# Each library publishes its own folder and nothing else, so that code can include only the
# headers of what it links: `#include "app/Unit1.h"` in the command line fails to compile.
# The folder is linked into <build>/include/<library>/, which becomes the library's public
# include path (the repository root never is). Where the system refuses a link (Windows
# without developer mode) the headers are copied instead, and kept as fresh as a link: each copy
# is a configure dependency of the build (a changed header is copied again before anything
# compiles against it), and the folder's list of headers is looked at again at each build (an
# added or removed one is published or withdrawn). CHEK_COPY_HEADERS takes that way where links
# work, to try it.
function(chek_publish_headers target)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${root})
    # Made anew at each configure, so that a moved checkout is followed.
    set(failed 1)
    if(NOT CHEK_COPY_HEADERS)
        file(REMOVE_RECURSE ${root}/${folder})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC RESULT failed)
    endif()
    if(failed)
        file(REMOVE_RECURSE ${root}/${folder}) # what an earlier configure left: a link or copies
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
             ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
        foreach(header IN LISTS headers)
            configure_file(${header} ${root}/${folder}/${header} COPYONLY)
        endforeach()
    endif()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
