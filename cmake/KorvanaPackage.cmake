# SPDX-License-Identifier: GPL-2.0-or-later
# `make package` (cpack -G DEB): korvana (the Runtime component: programs, renderer, desktop files, man pages,
# completions) and korvana-dev (the Development component: static libraries, headers, CMake and pkg-config files),
# installed under /usr. Their dependencies on shared libraries come from dpkg-shlibdeps over the programs;
# what the renderer opens at run time (libemf2svg, ImageMagick's WMF coder) is named here.
set(KORVANA_MAINTAINER "The Korvana developers <korvana@example.org>" CACHE STRING "Maintainer of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvana)
set(CPACK_PACKAGE_VENDOR "The Korvana developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description below starts with its own summary line; none to put before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KORVANA_HOMEPAGE_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVANA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME korvana)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libemf2svg1, libmagickcore-6.q16-6-extra")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "four-grey wallpapers and GIF wallpacks for a handheld
The Korvana Wallpaper Converter turns ordinary pictures (GIF, BMP, PNG, JPEG,
WebP, icons, EMF, WMF, TIFF, SVG, HEIC/HEIF, AVIF and JPEG XL) into small wallpapers of four greys for a handheld
device's display, and combines many of them into one multi-frame GIF file.

This package has the window (korvana-converter) and the command line
(korvana).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME korvana-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libpng-dev, libturbojpeg0-dev, libjpeg-dev, libwebp-dev, zlib1g-dev, libexif-dev, liblcms2-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Korvana's resampler, colour reduction and GIF library
The static C++20 libraries beneath the Korvana Wallpaper Converter: a
filtered resampler with seven filters, colour reduction with dithering, and
a GIF library, with their headers, a CMake package (find_package(Korvana))
and a pkg-config file (korvana).")

include(CPack)
