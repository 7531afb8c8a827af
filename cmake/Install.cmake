# Where `cmake --install` and the package put Quillstack: the programs, what the desktop reads
# (data/), the manual pages (man/) and the shell completions of quillstack-cli.
include(GNUInstallDirs)

if(NOT QUILLSTACK_CORE_ONLY)
  install(TARGETS quillstack quillstack-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The media libraries, loaded on first use (src/platform/desktop/lazy_media.cpp).
  install(TARGETS quillstack_media_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quillstack
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # Both programs answer --version with the version the package carries.
  target_compile_definitions(quillstack PRIVATE QUILLSTACK_VERSION="${PROJECT_VERSION}")
  target_compile_definitions(quillstack-cli PRIVATE QUILLSTACK_VERSION="${PROJECT_VERSION}")

  add_subdirectory(data)
  add_subdirectory(man)

  install(FILES completions/quillstack-cli.bash RENAME quillstack-cli
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES completions/quillstack-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  # zsh searches vendor-completions for packaged files under /usr, site-functions elsewhere
  # (/usr/local); the prefix is known only when installing, so the folder is chosen then.
  install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
      set(quillstack_zsh_folder vendor-completions)
    else()
      set(quillstack_zsh_folder site-functions)
    endif()
  ]])
  install(FILES completions/_quillstack-cli
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/\${quillstack_zsh_folder})
endif()
