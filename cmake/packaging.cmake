# Installation and packages. On Linux `cmake --install` puts the program,
# its manual page, the README, the systemd units and the copyright notice
# under the prefix (/usr/local by default) and the reports' logrotate file
# in /etc/logrotate.d, and `cpack` makes a Debian package of the same files
# under /usr, with the Debian change log and lintian's overrides added. On Windows `cpack` makes a zip of korvalin.exe, the README, the
# copyright notice and a sample configuration.

set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_VENDOR "KORVALIN developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pays wages to the players of a door game")
set(CPACK_STRIP_FILES ON)

# The sample configuration: the demo game's seven values with CR LF line
# ends, then the byte 1Ah, which ends the text a run reads, and the notes
# that explain them, which therefore never reach a run or a warning.
string(ASCII 26 korvalin_end_of_text)
# file(READ) may drop the CR bytes of a CR LF file: every line end is made
# CR LF anew.
foreach(part values notes)
  if(part STREQUAL "values")
    file(READ examples/demo/KORVALIN.CFG korvalin_sample_${part})
  else()
    file(READ packaging/KORVALIN.CFG.notes korvalin_sample_${part})
  endif()
  string(REPLACE "\r" "" korvalin_sample_${part} "${korvalin_sample_${part}}")
  string(REPLACE "\n" "\r\n" korvalin_sample_${part} "${korvalin_sample_${part}}")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/sample/KORVALIN.CFG
     "${korvalin_sample_values}${korvalin_end_of_text}\r\n${korvalin_sample_notes}")

if(WIN32)
  install(TARGETS korvalin RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES packaging/copyright DESTINATION . RENAME COPYRIGHT.txt)
  install(FILES ${PROJECT_BINARY_DIR}/sample/KORVALIN.CFG DESTINATION sample)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# The package's maintainer: whoever builds and hands out the package sets it,
# as Debian's own tools do, from DEBFULLNAME and DEBEMAIL when they are set.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(korvalin_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(korvalin_default_maintainer "KORVALIN developers <korvalin@example.org>")
endif()
set(KORVALIN_PACKAGE_MAINTAINER "${korvalin_default_maintainer}"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
# The package's revision: 1 for the first package of a program version.
set(KORVALIN_PACKAGE_REVISION 1 CACHE STRING "Debian revision of the package")
set(KORVALIN_DEB_VERSION "${PROJECT_VERSION}-${KORVALIN_PACKAGE_REVISION}")

# The manual page: the version filled in from the project's, compressed as
# man and Debian expect (-n: no name or time stamp in the gzip header, so the
# same source gives the same bytes).
find_program(KORVALIN_GZIP gzip REQUIRED)
configure_file(korvalin.1.in korvalin.1 @ONLY)
add_custom_command(
  OUTPUT korvalin.1.gz
  COMMAND ${KORVALIN_GZIP} -9n -c korvalin.1 > korvalin.1.gz
  DEPENDS ${PROJECT_BINARY_DIR}/korvalin.1
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  VERBATIM)

# The package's change log, dated by SOURCE_DATE_EPOCH when it is set, by
# the time of the last commit in a git checkout, and by the time of
# configuring otherwise: the same source gives the same package.
set(korvalin_source_date "$ENV{SOURCE_DATE_EPOCH}")
find_package(Git QUIET)
if(korvalin_source_date STREQUAL "" AND Git_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE korvalin_source_date OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
set(korvalin_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${korvalin_source_date}")
string(TIMESTAMP KORVALIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${korvalin_saved_epoch}")
configure_file(packaging/changelog.Debian.in changelog.Debian @ONLY)
add_custom_command(
  OUTPUT changelog.Debian.gz
  COMMAND ${KORVALIN_GZIP} -9n -c changelog.Debian > changelog.Debian.gz
  DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  VERBATIM)
# The README, which the manual page and the sample configuration refer to,
# compressed as Debian does with documentation of more than a few
# kilobytes, and under the same name by `cmake --install`.
add_custom_command(
  OUTPUT README.md.gz
  COMMAND ${KORVALIN_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/README.md > README.md.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  VERBATIM)
add_custom_target(korvalin_documents ALL DEPENDS korvalin.1.gz changelog.Debian.gz README.md.gz)

install(TARGETS korvalin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/sample/KORVALIN.CFG DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_BINARY_DIR}/korvalin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The service's reports are in /var/log/korvalin whatever the prefix, and
# logrotate reads /etc/logrotate.d alone: its file goes there for the package
# and for `cmake --install` alike, and the package marks it a conffile. An
# install by a user who may not write /etc names another directory here.
set(KORVALIN_LOGROTATE_DIR /etc/logrotate.d
    CACHE PATH "Where the logrotate file of the service's reports is installed")
install(FILES packaging/logrotate DESTINATION ${KORVALIN_LOGROTATE_DIR} RENAME korvalin)
configure_file(packaging/conffiles.in conffiles @ONLY)
# The Debian change log and lintian's overrides mean something in the package
# only: `cmake --install` leaves them out, cpack takes them in.
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME korvalin COMPONENT debian EXCLUDE_FROM_ALL)

# The units go where systemd looks for those of the prefix: /usr/lib/systemd
# for the package, /usr/local/lib/systemd for the default prefix. The
# service names the program by its installed path, which is known only when
# installing: CPack installs under /usr, `cmake --install` under the prefix
# it is given.
set(korvalin_unit_dir lib/systemd/system)
install(FILES packaging/korvalin@.timer DESTINATION ${korvalin_unit_dir})
install(CODE "
  set(KORVALIN_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvalin\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/korvalin@.service.in\"
                 \"${PROJECT_BINARY_DIR}/korvalin@.service\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/korvalin@.service DESTINATION ${korvalin_unit_dir})

set(CPACK_GENERATOR DEB)
# One package of both components: what `cmake --install` installs and the
# package-only files.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INSTALL_PREFIX /usr)
# The files are installed for the package with DESTDIR set, so that the
# service is written with the binary's path under /usr rather than under the
# staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORVALIN_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVALIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
    "KORVALIN runs in the data directory of a multi-player door game, usually
nightly, and pays the players' wages: every player whose alignment and
experience reach the configured thresholds gets an award added to the
bank balance, a message in the game's message file and a line in its log,
all written in the game's own file formats.

The package holds the program, its manual page, its README, the systemd
units korvalin@.service and korvalin@.timer, which run it nightly in a
game directory as the directory's owner, and a logrotate file for their
reports in /var/log/korvalin.")
# Removing the package stops the timers an operator enabled and removes
# their links (packaging/prerm, packaging/postrm). The logrotate file is a
# conffile: an operator's changes to it survive an upgrade, and it goes with
# a purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/prerm;${PROJECT_SOURCE_DIR}/packaging/postrm;${PROJECT_BINARY_DIR}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The C++ runtime is linked in; the C library is all the binary needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
include(CPack)
