# The libraries the build links, found the way their packages mean them to be found: zlib
# through CMake's own module, the others through their pkg-config files as imported targets.
# Included by the main build and the fuzz build alike.
find_package(PkgConfig REQUIRED)
# Deflate and CRC-32 for the 3MF package: zlib for its container, ISA-L for its model part.
find_package(ZLIB REQUIRED)
pkg_check_modules(QV_ISAL REQUIRED IMPORTED_TARGET libisal)
# Images: textures decoded and pictures encoded by the plug-in, orvtool's textures encoded.
pkg_check_modules(QV_SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(QV_JPEG REQUIRED IMPORTED_TARGET libjpeg)
# Exact arithmetic for the self-intersection test's orientations, header-only (Boost.Multiprecision).
find_package(Boost 1.74 REQUIRED)
