# What `cmake --install` puts where, and the Debian package built from it (scripts/package runs
# cpack). The desktop entry, the icons and the user service make the program an installable kiosk.
include(GNUInstallDirs)

set(jl_packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(jl_packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(JL_PACKAGE_MAINTAINER "JiveLantern maintainers <maintainers@jivelantern.io>")
string(TIMESTAMP JL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH

configure_file(${jl_packaging_src}/app.desktop.in ${jl_packaging_out}/${JL_APP_ID}.desktop @ONLY)
configure_file(${jl_packaging_src}/autostart.desktop.in ${jl_packaging_out}/jivelantern-autostart.desktop @ONLY)
configure_file(${jl_packaging_src}/jivelantern.1.in ${jl_packaging_out}/jivelantern.1 @ONLY)
configure_file(${jl_packaging_src}/changelog.in ${jl_packaging_out}/changelog @ONLY)

# Debian keeps manual pages and changelogs gzip-compressed, without a name or time inside.
set(jl_packaging_files)
foreach(name jivelantern.1 changelog)
  add_custom_command(OUTPUT ${jl_packaging_out}/${name}.gz
                     COMMAND gzip -9nf -k ${name}
                     WORKING_DIRECTORY ${jl_packaging_out}
                     DEPENDS ${jl_packaging_out}/${name}
                     VERBATIM)
  list(APPEND jl_packaging_files ${jl_packaging_out}/${name}.gz)
endforeach()

# Theme icons in the usual hicolor sizes, drawn from the interface's logo.
set(jl_logo ${CMAKE_SOURCE_DIR}/ui/src/assets/logo.svg)
set(jl_icon_sizes 16 24 32 48 64 128 256 512)
find_program(JL_RSVG_CONVERT rsvg-convert)
if(JL_RSVG_CONVERT)
  foreach(size ${jl_icon_sizes})
    set(icon ${jl_packaging_out}/icons/${size}x${size}/${JL_APP_ID}.png)
    add_custom_command(OUTPUT ${icon}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${jl_packaging_out}/icons/${size}x${size}
                       COMMAND ${JL_RSVG_CONVERT} --width=${size} --height=${size} --output=${icon} ${jl_logo}
                       DEPENDS ${jl_logo}
                       VERBATIM)
    list(APPEND jl_packaging_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert not found (Debian package librsvg2-bin): the package gets no PNG icons")
endif()
add_custom_target(jl_packaging_files ALL DEPENDS ${jl_packaging_files})

install(TARGETS jivelantern RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${jl_packaging_out}/${JL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${jl_logo} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${JL_APP_ID}.svg)
install(FILES ${jl_packaging_out}/jivelantern.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Shipped, not switched on: a desktop user copies the autostart entry, a bare session enables
# the user service (see the README).
install(FILES ${jl_packaging_out}/jivelantern-autostart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/jivelantern)
install(FILES ${jl_packaging_src}/jivelantern.service DESTINATION lib/systemd/user)
install(FILES ${jl_packaging_src}/copyright ${jl_packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/jivelantern)

# Installing (and cpack) takes what is built; scripts/package builds everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jivelantern)
set(CPACK_PACKAGE_VENDOR "JiveLantern")
set(CPACK_PACKAGE_CONTACT "${JL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touchscreen jukebox for your own music")
# The extended description, in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "JiveLantern runs full screen on a Linux touch kiosk. It plays a music folder"
       "on the machine and the music of a Subsonic-compatible server, lets guests"
       "queue songs from their phones through a QR code, plays internet radio, runs"
       "Auto DJ with crossfade and a music-reactive screensaver, and can charge"
       "coin-op credits for songs. An operator PIN keeps guests out of the settings.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # jivelantern_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://jivelantern.io")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries the program links
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")  # music videos are inspected and remuxed by ffprobe/ffmpeg
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
