# The Debian package: `cpack -G DEB` in the build directory (or the `package` target) makes
# quorvel-tools_VERSION_ARCH.deb of everything `cmake --install` installs, under /usr. Its
# dependencies come from the binaries (dpkg-shlibdeps), and from the Python the module was built for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(QUORVEL_PACKAGE_MAINTAINER "quorvel-tools maintainers <maintainers@quorvel-tools.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspect, unpack, verify and pack game DAT files and QVA archives")
set(CPACK_PACKAGE_DESCRIPTION
    "quorvel-tools reads the block-structured DAT files of a game client and its
own packed archive format, QVA: it inspects them, copies entries out (raw or as
JPEG and RIFF WAVE), decodes object templates, landblocks and the spell table
into text or JSON, draws terrain maps, and packs directories of loose entry
files into archives.

The package holds the program with a man page per subcommand and completion
for bash, zsh and fish, the Python 3 module quorvel, and the C++ headers,
static libraries and CMake package of the libraries it is built on.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUORVEL_PYTHON)
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${next_minor})")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Directories the installation creates get the usual modes whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The copyright file and the changelog that Debian requires of every package, compressed as it ships
# them. The changelog is dated the day of the configuration (or SOURCE_DATE_EPOCH's), so that it is
# not made again on every configuration of that day.
string(TIMESTAMP changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                   COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(quorvel-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installed to /usr, as a package is, a statically linked program brings lintian the reasons for it.
if(QUORVEL_STATIC_PROGRAM)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL /usr)
      file(INSTALL DESTINATION \${CMAKE_INSTALL_PREFIX}/share/lintian/overrides TYPE FILE
           RENAME quorvel-tools FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides)
    endif()")
endif()

include(CPack)
