# The plug-in's sources and include folders by library, for the main build and the fuzz build.
# Each library sees only its own folders and those of the libraries below it, so that a core
# file that includes a bridge or plug-in header does not compile.
set(QV_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH QV_ROOT)

set(QV_CORE_INCLUDE_DIRS ${QV_ROOT}/src ${QV_ROOT}/src/pipeline ${QV_ROOT}/src/check ${QV_ROOT}/src/io
  ${QV_ROOT}/src/io/threemf ${QV_ROOT}/src/image ${QV_ROOT}/src/render ${QV_ROOT}/src/log ${QV_ROOT}/src/native/linux)
set(QV_BRIDGE_INCLUDE_DIRS ${QV_CORE_INCLUDE_DIRS} ${QV_ROOT}/src/YaldirHelper)
set(QV_PLUGIN_INCLUDE_DIRS ${QV_BRIDGE_INCLUDE_DIRS} ${QV_ROOT}/src/YPlug)

# The bridge: the host bridge, its exception guard, and the writers' two live-mesh files.
file(GLOB QV_BRIDGE_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/src/YaldirHelper/*.cpp)
list(APPEND QV_BRIDGE_SOURCES
  ${QV_ROOT}/src/QvException.cpp
  ${QV_ROOT}/src/QvExceptionCatcher.cpp
  ${QV_ROOT}/src/native/linux/QvExceptionServiceLinux.cpp
  ${QV_ROOT}/src/QvSTLExport_YMeshData.cpp
  ${QV_ROOT}/src/io/QvVRMLExport_YMeshData.cpp)

# The core: foundation, math, the pieces' pipeline (workers, mesh sources, the output file), the
# print check, mesh files, writers (the 3MF package's in io/threemf), images (decoding textures,
# encoding PNG), the scene's picture, log, disk service, message box.
file(GLOB QV_CORE_SOURCES CONFIGURE_DEPENDS
  ${QV_ROOT}/src/*.cpp ${QV_ROOT}/src/pipeline/*.cpp ${QV_ROOT}/src/check/*.cpp ${QV_ROOT}/src/io/*.cpp
  ${QV_ROOT}/src/io/threemf/*.cpp ${QV_ROOT}/src/image/*.cpp ${QV_ROOT}/src/render/*.cpp ${QV_ROOT}/src/log/*.cpp
  ${QV_ROOT}/src/native/linux/*.cpp)
list(REMOVE_ITEM QV_CORE_SOURCES ${QV_BRIDGE_SOURCES})

# The entry points.
file(GLOB QV_PLUGIN_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/src/YPlug/*.cpp)
