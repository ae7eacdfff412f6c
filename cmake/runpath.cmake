# Where the loader looks for the libraries of what we build. qt_standard_project_setup() gives
# every program the install-time RPATH "$ORIGIN:$ORIGIN/../lib", and CMake then pads each
# build-tree binary's RUNPATH with as many ':' to make room for it. The loader reads an empty
# entry as the current folder, so a libQt6Core.so.6 in the folder a user starts the program
# from was loaded before the system's. The program finds its window library by its own path
# (app/main.cpp) and every library it links is the system's, so nothing is searched beside
# it: no install RPATH, hence no padding. A Qt outside the system's folders (/opt/Qt) is still
# found, by its absolute folder, in the build tree and once installed. tests/check_runpath.sh
# reads every binary built.
set(CMAKE_INSTALL_RPATH "")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)
