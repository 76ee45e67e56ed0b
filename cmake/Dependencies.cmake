# Every library comes from Debian's packages (scripts/install-deps.sh).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Network WebSockets Test DBus Multimedia Bluetooth)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
set(CMAKE_AUTOMOC OFF)
find_package(libzip REQUIRED)
find_package(ZLIB REQUIRED)
