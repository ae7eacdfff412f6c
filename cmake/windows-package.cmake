# The Windows install tree and package, for a build for Windows (included by CMakeLists.txt):
#   cmake --install <build> --prefix <folder>     the program with everything it needs beside it
#   cpack -G NSIS (an installer: start-menu entry, uninstaller) or cpack -G ZIP (a folder)
# CHEK_PACKAGE_PROGRAM names the program's target; tests/win sets its own to try the package
# where no Qt for Windows is at hand.
if(NOT DEFINED CHEK_PACKAGE_PROGRAM)
    set(CHEK_PACKAGE_PROGRAM chekprint)
endif()

# Qt's DLLs, the platform plugin and Qt's Russian texts (file dialog, message box buttons) go
# beside the program; with MinGW also the compiler's runtime, taken from the PATH of Qt's
# MinGW prompt. The program finds them there without a qt.conf.
if(TARGET Qt6::Core)
    # The program links Qt Core alone; Qt Widgets, Qt Gui and the platform plugin are what the
    # window's library needs, so windeployqt is given both.
    set(window_library "")
    if(TARGET chekprint-window)
        set(window_library
            "\"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/chekprint-window.dll\"")
    endif()
    find_program(WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
    if(CMAKE_CROSSCOMPILING)
        include(${CMAKE_CURRENT_LIST_DIR}/windows-deploy-cross.cmake)
    elseif(WINDEPLOYQT)
        install(CODE "
            execute_process(COMMAND \"${WINDEPLOYQT}\" --no-opengl-sw --no-system-d3d-compiler
                    --translations ru
                    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${CHEK_PACKAGE_PROGRAM}.exe\"
                    ${window_library}
                COMMAND_ERROR_IS_FATAL ANY)")
    else()
        message(WARNING "windeployqt not found beside Qt: the install tree would lack Qt's DLLs")
        install(CODE "message(FATAL_ERROR \"windeployqt not found beside Qt (${QT6_INSTALL_PREFIX})\")")
    endif()
endif()
if(MSVC)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
endif()

# The licence: a page of the installer that the user accepts, and beside the program.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/../LICENSE)
install(FILES ${CPACK_RESOURCE_FILE_LICENSE} DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_VENDOR chekprint)
set(CPACK_PACKAGE_INSTALL_DIRECTORY chekprint)
# The start-menu entry, named as the Linux menu entry is.
set(CPACK_PACKAGE_EXECUTABLES ${CHEK_PACKAGE_PROGRAM} "Печать образца чека")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${CMAKE_INSTALL_BINDIR})
# A 64-bit installer for the 64-bit program, in Unicode: Cyrillic in its texts and the entry's
# name whatever the build machine's code page (NSIS 3).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# Also the start-menu folder.
set(CPACK_NSIS_PACKAGE_NAME chekprint)
set(CPACK_NSIS_DISPLAY_NAME "chekprint ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALLED_ICON_NAME ${CMAKE_INSTALL_BINDIR}/${CHEK_PACKAGE_PROGRAM}.exe)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN ${CHEK_PACKAGE_PROGRAM}.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The installer and the uninstaller bear the program's icon.
if(DEFINED CHEK_ICO)
    set(CPACK_NSIS_MUI_ICON ${CHEK_ICO})
    set(CPACK_NSIS_MUI_UNIICON ${CHEK_ICO})
endif()
# Every start-menu entry in Russian: CPack names the uninstaller's "Uninstall", so it is renamed
# once made, and removed under its own name.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
    "Rename '$SMPROGRAMS\\$STARTMENU_FOLDER\\Uninstall.lnk' '$SMPROGRAMS\\$STARTMENU_FOLDER\\Удалить chekprint.lnk'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\$MUI_TEMP\\Удалить chekprint.lnk'")
