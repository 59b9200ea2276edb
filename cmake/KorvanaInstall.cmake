# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install build [--prefix P]` (and `make install`; DESTDIR honoured) puts where, by GNUInstallDirs,
# in two components:
#   Runtime      bin/korvana, bin/korvana-converter, libexec/korvana/korvana-{emf,wmf}-render, the desktop entry,
#                AppStream metadata, icons, man pages, shell completions and the package's documents
#   Development  the static libraries, their public headers, the CMake package (find_package(Korvana)) and
#                korvana.pc
# The programs find the renderer relative to themselves (platform/Metafile.cpp), so the tree works under any prefix.

set(KORVANA_LICENSE "GPL-2.0-or-later" CACHE STRING
  "The project's licence as an SPDX expression (AppStream metadata, the package's copyright file)")
set(KORVANA_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" CACHE STRING
  "Folder for the zsh completion (Debian's vendor folder; site-functions elsewhere)")
set(KORVANA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/korvana")

# Man pages go in gzip-compressed, as Debian installs them (man reads both).
find_program(KORVANA_GZIP gzip REQUIRED)
function(korvana_gzip_man source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${KORVANA_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

# --- Runtime ---------------------------------------------------------------------------------------------------
install(TARGETS korvana RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(TARGETS korvana-emf-render korvana-wmf-render korvana-picture-decode RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/korvana COMPONENT Runtime)

set(KORVANA_MAN_PAGES ${CMAKE_BINARY_DIR}/man/korvana.1.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
korvana_gzip_man(${KORVANA_DOCS_DIR}/korvana.1 ${CMAKE_BINARY_DIR}/man/korvana.1.gz)
install(FILES ${KORVANA_DOCS_DIR}/korvana.bash RENAME korvana
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT Runtime)
install(FILES ${KORVANA_DOCS_DIR}/_korvana DESTINATION ${KORVANA_ZSH_COMPLETION_DIR} COMPONENT Runtime)
install(FILES ${KORVANA_DOCS_DIR}/korvana.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
  COMPONENT Runtime)
# Each package's copyright and changelog, where Debian keeps them.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
korvana_gzip_man(${CMAKE_BINARY_DIR}/packaging/changelog.Debian ${CMAKE_BINARY_DIR}/man/changelog.Debian.gz)
foreach(component IN ITEMS Runtime Development)
  set(folder ${KORVANA_DOC_DIR})
  if(component STREQUAL "Development")
    set(folder ${KORVANA_DOC_DIR}-dev)
  endif()
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/man/changelog.Debian.gz DESTINATION ${folder}
    COMPONENT ${component})
endforeach()

if(KORVANA_APP)
  install(TARGETS korvana-converter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  korvana_gzip_man(${CMAKE_SOURCE_DIR}/data/korvana-converter.1 ${CMAKE_BINARY_DIR}/man/korvana-converter.1.gz)
  list(APPEND KORVANA_MAN_PAGES ${CMAKE_BINARY_DIR}/man/korvana-converter.1.gz)

  # Every kind of picture the window opens, by its shared-mime-info name and the aliases other programs use, for
  # the desktop's "Open with".
  set(KORVANA_MIME_TYPE_LIST
    image/gif image/bmp image/x-bmp image/x-ms-bmp image/png image/jpeg image/webp
    image/vnd.microsoft.icon image/x-icon image/emf image/x-emf application/emf image/wmf image/x-wmf
    application/x-msmetafile image/tiff image/svg+xml image/heic image/heif image/avif image/jxl)
  set(KORVANA_MIME_TYPES "${KORVANA_MIME_TYPE_LIST};")
  set(KORVANA_METAINFO_MEDIATYPES "")
  foreach(type IN LISTS KORVANA_MIME_TYPE_LIST)
    string(APPEND KORVANA_METAINFO_MEDIATYPES "    <mediatype>${type}</mediatype>\n")
  endforeach()
  configure_file(data/korvana-converter.desktop.in ${CMAKE_BINARY_DIR}/data/${KORVANA_APP_ID}.desktop @ONLY)
  configure_file(data/korvana-converter.metainfo.xml.in ${CMAKE_BINARY_DIR}/data/${KORVANA_APP_ID}.metainfo.xml
    @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/data/${KORVANA_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
  install(FILES ${CMAKE_BINARY_DIR}/data/${KORVANA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Runtime)
  install(FILES ${KORVANA_ICON_DIR}/${KORVANA_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Runtime)
  foreach(size IN LISTS KORVANA_ICON_SIZES)
    install(FILES ${KORVANA_ICON_DIR}/${size}/${KORVANA_APP_ID}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT Runtime)
  endforeach()
endif()
add_custom_target(korvana_man ALL DEPENDS ${KORVANA_MAN_PAGES} ${CMAKE_BINARY_DIR}/man/changelog.Debian.gz)
install(FILES ${KORVANA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)

# --- Development -----------------------------------------------------------------------------------------------
# Installed under korvana_* names (libkorvana_platform.a, ...), so they cannot clash with other libraries.
set(KORVANA_INSTALLED_LIBRARIES platform resample gifimage_common gifimage_reduction gifimage_format
  gifimage_document gifimage)
foreach(library IN LISTS KORVANA_INSTALLED_LIBRARIES)
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${library})
  get_target_property(type ${library} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${library} PROPERTIES OUTPUT_NAME korvana_${library})
  endif()
endforeach()
target_compile_features(platform PUBLIC cxx_std_20)
install(TARGETS ${KORVANA_INSTALLED_LIBRARIES} EXPORT KorvanaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvana)

# The public headers: what GIFImage.h, ReduceColors.h, Resample.h and the platform's classes include, by their
# paths in the source tree. The detail headers (resample/ResampleDetail.h, the LZW codec's, ...) stay out.
set(KORVANA_PUBLIC_HEADERS
  platform/Arithmetic.h platform/Bitmap.h platform/Canvas.h platform/ChildProcess.h platform/Clipboard.h
  platform/ColourProfile.h platform/Orientation.h platform/PictureReading.h
  platform/Dispatcher.h platform/Errors.h platform/Gdi.h platform/Graphic.h platform/Host.h platform/Icon.h
  platform/LetterCase.h platform/LittleEndian.h
  platform/JpegImage.h platform/Metafile.h platform/MetafileProtocol.h platform/MetafileRendering.h platform/Palette.h
  platform/Persistent.h
  platform/PixelAccess.h platform/PixelMemory.h platform/PngImage.h platform/RasterImage.h platform/RowSource.h
  platform/SrgbLight.h
  platform/Stream.h
  platform/TempFileCleanup.h platform/Threads.h platform/Types.h platform/WebPImage.h
  resample/Resample.h
  gifimage/GIFImage.h
  gifimage/common/DitherOptions.h gifimage/common/EnumSet.h gifimage/common/Enums.h gifimage/common/Errors.h
  gifimage/reduction/ColorLookup.h gifimage/reduction/DIB.h gifimage/reduction/DitherKernels.h
  gifimage/reduction/DitherMethods.h gifimage/reduction/Ditherers.h
  gifimage/reduction/LinearLight.h gifimage/reduction/Palettes.h gifimage/reduction/Quantizer.h
  gifimage/reduction/ReduceColors.h
  gifimage/format/GIFTypes.h gifimage/format/StreamHelpers.h
  gifimage/document/ColorMap.h gifimage/document/Defaults.h gifimage/document/Extensions.h
  gifimage/document/GIFImageDocument.h gifimage/document/GIFItem.h gifimage/document/Painter.h
  gifimage/document/PainterHandle.h gifimage/document/Registry.h)
foreach(header IN LISTS KORVANA_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvana/${folder} COMPONENT Development)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/generated/KorvanaVersion.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvana
  COMPONENT Development)

include(CMakePackageConfigHelpers)
set(KORVANA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvana)
install(EXPORT KorvanaTargets NAMESPACE Korvana:: DESTINATION ${KORVANA_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(cmake/KorvanaConfig.cmake.in ${CMAKE_BINARY_DIR}/cmake/KorvanaConfig.cmake
  INSTALL_DESTINATION ${KORVANA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/KorvanaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/KorvanaConfig.cmake ${CMAKE_BINARY_DIR}/cmake/KorvanaConfigVersion.cmake
  DESTINATION ${KORVANA_CMAKE_DIR} COMPONENT Development)

# korvana.pc names the prefix the tree is installed under, which `cmake --install --prefix` (and CPack) choose
# only at install time: the file is finished then.
set(KORVANA_PC_PREFIX "@KORVANA_PC_PREFIX@")
configure_file(cmake/korvana.pc.in ${CMAKE_BINARY_DIR}/cmake/korvana.pc.in @ONLY)
install(CODE "
  set(KORVANA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/cmake/korvana.pc.in\" \"${CMAKE_BINARY_DIR}/cmake/korvana.pc\" @ONLY)
  " COMPONENT Development)
install(FILES ${CMAKE_BINARY_DIR}/cmake/korvana.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
