# Install rules: the program with its man pages and shell completions, and the two libraries as a
# CMake package, so that find_package(quorvel CONFIG) gives the imported targets quorvel::common and
# quorvel::dat.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorvel)

set_target_properties(quorvel-common PROPERTIES EXPORT_NAME common)
set_target_properties(quorvel-dat PROPERTIES EXPORT_NAME dat)
install(TARGETS quorvel-common quorvel-dat EXPORT quorvelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# A stripping install (as CPack's) strips the program and the Python module; the archives lose their
# debug sections, which are most of their size.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(archive $<TARGET_FILE_NAME:quorvel-common> $<TARGET_FILE_NAME:quorvel-dat>)
      execute_process(COMMAND ${CMAKE_STRIP} --strip-debug
                      \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${archive})
    endforeach()
  endif()")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/quorvel-common/include/ ${PROJECT_SOURCE_DIR}/quorvel-dat/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT quorvelTargets NAMESPACE quorvel:: DESTINATION ${QUORVEL_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quorvelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quorvelConfig.cmake INSTALL_DESTINATION ${QUORVEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvelConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorvelConfig.cmake ${PROJECT_BINARY_DIR}/quorvelConfigVersion.cmake
        DESTINATION ${QUORVEL_CMAKE_DIR})

install(TARGETS quorvel-tools RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The server program that "quorvel-tools serve" starts, found beside the program's folder.
install(TARGETS quorvel-serve RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvel-tools)

# The man pages and shell completions come from the program's own declarations (see
# generated_docs.cmake), made in build/share.
set(QUORVEL_DOCS_DIR ${PROJECT_BINARY_DIR}/share)
set(completions ${QUORVEL_DOCS_DIR}/completions)
add_custom_command(
  OUTPUT ${QUORVEL_DOCS_DIR}/man1/quorvel-tools.1.gz ${completions}/quorvel-tools ${completions}/_quorvel-tools
         ${completions}/quorvel-tools.fish
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quorvel-tools> -DMAN_PAGES=$<TARGET_FILE:quorvel-man-pages>
          -DOUTPUT=${QUORVEL_DOCS_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/generated_docs.cmake
  DEPENDS quorvel-tools quorvel-man-pages ${CMAKE_CURRENT_LIST_DIR}/generated_docs.cmake
  COMMENT "Generating the man pages and shell completions"
  VERBATIM)
add_custom_target(quorvel-docs ALL DEPENDS ${QUORVEL_DOCS_DIR}/man1/quorvel-tools.1.gz)

install(DIRECTORY ${QUORVEL_DOCS_DIR}/man1 DESTINATION ${CMAKE_INSTALL_MANDIR})
install(FILES ${completions}/quorvel-tools DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${completions}/quorvel-tools.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# Debian's zsh looks for packaged completions in vendor-completions, and in site-functions only
# under /usr/local; the prefix is known only when installing (a package is installed to /usr).
install(CODE "
  set(zsh_dir share/zsh/site-functions)
  if(CMAKE_INSTALL_PREFIX STREQUAL /usr)
    set(zsh_dir share/zsh/vendor-completions)
  endif()
  file(INSTALL DESTINATION \${CMAKE_INSTALL_PREFIX}/\${zsh_dir} TYPE FILE FILES ${completions}/_quorvel-tools)")

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
