find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
# The imports: CopyQ's and Klipper's compressed data, GPaste's XML.
find_package(ZLIB REQUIRED)
find_package(EXPAT REQUIRED)

if(NOT QUILLSTACK_CORE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Test DBus Network)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xfixes xcb-xtest xcb-keysyms)
  pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
  pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
  # Wayland: the client library, and the scanner that turns the protocol files in
  # src/platform/wayland/protocols into code at build time.
  pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
  pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
  if(NOT WAYLAND_SCANNER)
    find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
  endif()
  # KWin's own window list (plasma-window-management.xml), from Debian's plasma-wayland-protocols.
  find_package(PlasmaWaylandProtocols REQUIRED)
  # The desktop portal over D-Bus without Qt, and the trigger names of its shortcuts.
  pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
endif()

if(QUILLSTACK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUILLSTACK_BENCH AND NOT QUILLSTACK_CORE_ONLY)
  find_package(benchmark REQUIRED)
endif()
