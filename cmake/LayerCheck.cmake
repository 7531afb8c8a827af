if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# The layers, bottom up: the one list of which folder of src/ may use which. Everything else is
# checked against it:
#  - includes (quillstack_check_layers: when CMake configures, and as the ctest `layer_check`
#    through cmake -P with QUILLSTACK_SOURCE_DIR): a file includes only its own folder and the
#    folders its line names, and Qt only under a qt/ folder and in the quillstack program src/main;
#  - the targets' link lines (quillstack_check_links, at the end of the configure step): a target
#    links only the targets of the folders its line names, and a line names only folders its
#    layer includes or links;
#  - the README's Layout table (quillstack_check_readme): it names every folder;
#  - src/CMakeLists.txt adds the folders in this order.
# A folder not in the list is refused: a new one must say where it stands. A folder marked
# [desktop] is built only with the desktop (not with QUILLSTACK_CORE_ONLY).
set(QUILLSTACK_LAYERS
  "core:"
  "platform: core"
  "platform/fake: core platform"
  "clip: core"
  "store: core clip"
  "shortcut: core store"
  "drag: core clip"
  "capture: core platform clip store"
  "output: core platform clip store"
  "imports: core clip store"
  "app: core platform store shortcut drag capture output"
  "panel: core platform clip store drag capture output"
  "settings: core platform store shortcut"
  "guide: core platform store"
  "theme: core"
  "instance: core platform store app"
  "platform/xdg [desktop]: core platform"
  "platform/media [desktop]: core platform"
  "platform/mime [desktop]: core platform clip"
  "platform/x11 [desktop]: core platform clip platform/xdg platform/mime"
  "platform/wayland [desktop]: core platform platform/xdg platform/mime"
  "platform/portal [desktop]: core platform"
  "platform/desktop [desktop]: core platform platform/x11 platform/wayland platform/media platform/xdg platform/portal"
  "theme/qt [desktop]: app theme"
  "updates/qt [desktop]: core app"
  "app/qt [desktop]: core platform app platform/desktop theme theme/qt updates/qt"
  "panel/qt [desktop]: core platform clip store drag output app panel theme/qt app/qt"
  "imports/qt [desktop]: core platform store imports app app/qt"
  "settings/qt [desktop]: core platform store shortcut app settings theme/qt app/qt"
  "guide/qt [desktop]: core app guide theme/qt app/qt"
  "main: core platform store capture drag instance app platform/desktop app/qt panel/qt imports/qt settings/qt guide/qt"
  "cli [desktop]: core clip store shortcut capture imports app instance platform/desktop")

set(_layer_names)
set(_desktop_layers)
foreach(entry IN LISTS QUILLSTACK_LAYERS)
  if(NOT entry MATCHES "^([a-z0-9_/]+)( \\[desktop\\])?:(.*)$")
    message(FATAL_ERROR "cmake/LayerCheck.cmake: cannot read the layer \"${entry}\"")
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_2)
    list(APPEND _desktop_layers "${name}")
  endif()
  string(STRIP "${CMAKE_MATCH_3}" below)
  separate_arguments(below UNIX_COMMAND "${below}")
  foreach(lower IN LISTS below)
    if(NOT "${lower}" IN_LIST _layer_names)
      message(FATAL_ERROR "cmake/LayerCheck.cmake: '${name}' uses '${lower}', which is not below it")
    endif()
  endforeach()
  list(APPEND _layer_names "${name}")
  set(_may_${name} ${below})
endforeach()

# Qt is allowed under a qt/ folder and in the program.
function(_quillstack_may_use_qt layer out)
  if(layer MATCHES "/qt$" OR layer STREQUAL "main")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(_quillstack_layer_of path out)
  # platform/x11/a.cpp -> platform/x11; panel/qt/a.h -> panel/qt; app/fake/a.h -> app; store/a.h -> store
  if(path MATCHES "^(platform/[a-z0-9_]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([a-z0-9_]+/qt)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([a-z0-9_]+)")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endif()
endfunction()

function(quillstack_check_layers source_dir)
  file(GLOB_RECURSE files RELATIVE "${source_dir}/src" "${source_dir}/src/*.h" "${source_dir}/src/*.cpp")
  set(problems)
  foreach(file IN LISTS files)
    _quillstack_layer_of("${file}" layer)
    if(NOT "${layer}" IN_LIST _layer_names)
      list(APPEND problems "src/${file}: the folder '${layer}' has no place in cmake/LayerCheck.cmake")
      continue()
    endif()
    set(allowed ${layer} ${_may_${layer}})
    _quillstack_may_use_qt("${layer}" qt_allowed)
    file(STRINGS "${source_dir}/src/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        if(NOT target MATCHES "/")
          continue()  # a header beside the file
        endif()
        _quillstack_layer_of("${target}" target_layer)
        list(APPEND _used_${layer} "${target_layer}")
        list(FIND allowed "${target_layer}" found)
        if(found EQUAL -1)
          list(APPEND problems "src/${file}: includes \"${target}\" from the layer '${target_layer}' above or beside it")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*)" AND NOT qt_allowed)
        list(APPEND problems "src/${file}: includes Qt's <${CMAKE_MATCH_1}> outside a qt/ folder")
      endif()
    endforeach()
  endforeach()
  # For the check of unused entries, which also counts the links (quillstack_check_links).
  foreach(layer IN LISTS _layer_names)
    set_property(GLOBAL PROPERTY QUILLSTACK_USED_${layer} ${_used_${layer}})
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
  endif()
endfunction()

# src/CMakeLists.txt: every folder of the list that has a CMakeLists.txt, in its order.
macro(quillstack_add_layers)
  foreach(_layer IN LISTS _layer_names)
    list(FIND _desktop_layers "${_layer}" _desktop)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_layer}/CMakeLists.txt" AND (_desktop EQUAL -1 OR NOT QUILLSTACK_CORE_ONLY))
      add_subdirectory(${_layer})
      set_property(GLOBAL APPEND PROPERTY QUILLSTACK_ADDED_LAYERS "${_layer}")
    endif()
  endforeach()
endmacro()

# The layer of a target: quillstack_panel_qt -> panel/qt, quillstack_app_fake -> app, quillstack -> main.
function(_quillstack_layer_of_target target out)
  set(${out} "" PARENT_SCOPE)
  if(target STREQUAL "quillstack")
    set(${out} main PARENT_SCOPE)
  elseif(target STREQUAL "quillstack-cli")
    set(${out} cli PARENT_SCOPE)
  elseif(target MATCHES "^quillstack_(.+)$")
    string(REPLACE "_" "/" path "${CMAKE_MATCH_1}")
    while(path)
      if("${path}" IN_LIST _layer_names)
        set(${out} "${path}" PARENT_SCOPE)
        return()
      endif()
      if(NOT path MATCHES "/")
        return()
      endif()
      string(REGEX REPLACE "/[^/]*$" "" path "${path}")
    endwhile()
  endif()
endfunction()

# Every target of src/ links only targets of its own folder and of the folders its line names.
function(quillstack_check_links)
  set(problems)
  get_property(added GLOBAL PROPERTY QUILLSTACK_ADDED_LAYERS)
  foreach(layer IN LISTS added)  # the others are built by the folder above them, or not in this build
    set(targets)
    get_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}/src/${layer}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      _quillstack_layer_of_target("${target}" own)
      if(own STREQUAL "")
        set(own "${layer}")  # a helper target such as a loadable module
      elseif(NOT own STREQUAL layer AND NOT own MATCHES "^${layer}/")
        list(APPEND problems "src/${layer}: the target ${target} is not named after its folder")
        continue()
      endif()
      set(layer_of_target "${own}")
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface_links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        _quillstack_layer_of_target("${link}" used)
        if(used STREQUAL "" OR used STREQUAL layer_of_target)
          continue()
        endif()
        set_property(GLOBAL APPEND PROPERTY QUILLSTACK_USED_${layer_of_target} "${used}")
        if(NOT "${used}" IN_LIST _may_${layer_of_target})
          list(APPEND problems "src/${layer}: ${target} links ${link}, and '${layer_of_target}' may not use '${used}'")
        endif()
      endforeach()
    endforeach()
  endforeach()
  # The list says only what is so: a folder it lets a layer use that the layer neither includes
  # nor links goes from the list.
  foreach(layer IN LISTS added)
    get_property(used GLOBAL PROPERTY QUILLSTACK_USED_${layer})
    foreach(lower IN LISTS _may_${layer})
      if(NOT "${lower}" IN_LIST used)
        list(APPEND problems "'${layer}' may use '${lower}' by cmake/LayerCheck.cmake, but neither includes nor links it")
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(REMOVE_DUPLICATES problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Links that break the layers (cmake/LayerCheck.cmake):\n  ${text}")
  endif()
endfunction()

# The README's Layout table names every folder of the list, and no folder that is not in it.
function(quillstack_check_readme source_dir)
  file(READ "${source_dir}/README.md" readme)
  string(FIND "${readme}" "\n## Layout\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no Layout section")
  endif()
  string(SUBSTRING "${readme}" ${start} -1 layout)
  string(SUBSTRING "${layout}" 1 -1 layout)
  string(FIND "${layout}" "\n## " end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${layout}" 0 ${end} layout)
  endif()
  set(problems)
  foreach(layer IN LISTS _layer_names)
    if(NOT layout MATCHES "\\| [^\n]*`src/${layer}`")
      list(APPEND problems "src/${layer} is missing from the README's Layout table")
    endif()
  endforeach()
  string(REGEX MATCHALL "`src/[a-z0-9_/]+`" named "${layout}")
  foreach(folder IN LISTS named)
    string(REGEX REPLACE "^`src/(.*)`$" "\\1/" folder "${folder}")
    _quillstack_layer_of("${folder}" folder)
    if(NOT "${folder}" IN_LIST _layer_names)
      list(APPEND problems "the README's Layout names src/${folder}, which has no place in cmake/LayerCheck.cmake")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "The README's Layout table and cmake/LayerCheck.cmake disagree:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND QUILLSTACK_SOURCE_DIR)
  quillstack_check_layers("${QUILLSTACK_SOURCE_DIR}")
  if(EXISTS "${QUILLSTACK_SOURCE_DIR}/README.md")
    quillstack_check_readme("${QUILLSTACK_SOURCE_DIR}")
  endif()
endif()
