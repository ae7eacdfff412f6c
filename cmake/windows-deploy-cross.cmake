# What windeployqt puts beside the program, for a Qt cross-built for Windows on Linux
# (scripts/build-windows.sh), where there is no windeployqt to run: the cross-built Qt has only
# the Windows one. The program needs Qt Core, Gui and Widgets, the Windows platform plugin,
# the modern Windows styles (Windows 11 and Vista, one plugin), Qt's Russian texts, and
# MinGW's runtime DLLs, which Qt's own DLLs link.
# A qt.conf beside the program makes its folder Qt's prefix, so the plugins and texts are
# found there whatever folder the installer chose.
set(qt_root "${QT6_INSTALL_PREFIX}")
set(deploy_dlls "")
foreach(module Core Gui Widgets)
    list(APPEND deploy_dlls "${qt_root}/${QT6_INSTALL_BINS}/Qt6${module}.dll")
endforeach()
# libstdc++, libgcc and winpthreads, where the compiler finds them.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${found}")
        message(FATAL_ERROR "${runtime}: not found beside ${CMAKE_CXX_COMPILER}")
    endif()
    list(APPEND deploy_dlls "${found}")
endforeach()
install(FILES ${deploy_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})

set(plugins "${qt_root}/${QT6_INSTALL_PLUGINS}")
install(FILES "${plugins}/platforms/qwindows.dll" DESTINATION ${CMAKE_INSTALL_BINDIR}/plugins/platforms)
install(FILES "${plugins}/styles/qmodernwindowsstyle.dll" DESTINATION ${CMAKE_INSTALL_BINDIR}/plugins/styles)

# Qt's Russian texts (file dialog, message box buttons): the build script puts Debian's
# qtbase_ru.qm, which is the same on every system, among the cross-built Qt's translations.
set(russian "${qt_root}/${QT6_INSTALL_TRANSLATIONS}/qtbase_ru.qm")
if(NOT EXISTS "${russian}")
    message(FATAL_ERROR "${russian} missing: the file dialog would speak English")
endif()
install(FILES "${russian}" DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt.conf DESTINATION ${CMAKE_INSTALL_BINDIR})
