#!/usr/bin/env bash
# Cross-builds the window (tovaro.exe), tovaro-cli.exe and their tests for 64-bit Windows with
# mingw-w64, into build-windows/. Leaves
#   build-windows/bin/tovaro.exe, tovaro-cli.exe, db/ and licences/   what a Windows user copies
#   build-windows/tovaro-windows.zip                                   the same, zipped
#   build-windows/tovaro-setup.exe                                     the per-user installer (NSIS)
# Installs what it needs (as root), and builds the dependencies once from Debian's source packages:
# libcurl (Schannel TLS, zlib), the SQLite amalgamation (the Linux build's version), libxlsxwriter,
# GoogleTest and Qt 6 (static, trimmed). They are kept outside the repository, keyed by version, in $TOVARO_WINDOWS_DEPS
# (default ~/.cache/tovaro-windows); a second run builds none of them.
#   scripts/build-windows.sh [--deps-only]
# Environment: TOVARO_WINDOWS_BUILD (build folder), TOVARO_CMAKE_ARGS (more cmake arguments),
# TOVARO_JOBS (parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${TOVARO_WINDOWS_BUILD:-$root/build-windows}")
cache=${TOVARO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/tovaro-windows}
jobs=${TOVARO_JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
export WINEDEBUG=${WINEDEBUG:--all}

note() { printf '[build-windows] %s\n' "$*" >&2; }

# The cross compiler, Wine (to run the database generator and the tests), tcl (SQLite's amalgamation
# is made by a tcl script), dpkg-dev (to unpack source packages) and zip.
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 tcl dpkg-dev zip xz-utils ca-certificates nsis

gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
deps=$cache/mingw-gcc$gcc_version
mkdir -p "$deps"

# apt with a configuration of its own: the Debian archive's source entries and their lists live in the
# cache, the machine's own lists stay as they are.
apt_private() {
  local dir=$cache/apt
  if [ ! -f "$dir/sources.list" ]; then
    mkdir -p "$dir/lists/partial" "$dir/archives/partial" "$dir/parts"
    local key=/usr/share/keyrings/debian-archive-keyring.gpg
    {
      echo "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main"
      echo "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm-updates main"
      echo "deb-src [signed-by=$key] http://deb.debian.org/debian-security bookworm-security main"
    } >"$dir/sources.list"
  fi
  apt-get -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/parts" \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache::Archives="$dir/archives" \
    -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="" -o APT::Sandbox::User=root "$@"
}
apt_lists_ready=0

# Unpacks the source package `name` (at `version` when the archive still has it, else the newest) into
# `into`, Debian's patches applied.
fetch_source() {
  local name=$1 version=$2 into=$3 work
  if [ $apt_lists_ready -eq 0 ]; then
    apt_private update >/dev/null
    apt_lists_ready=1
  fi
  work=$(mktemp -d "$cache/src.XXXXXX")
  if ! (cd "$work" && apt_private source --download-only "$name=$version" >/dev/null 2>&1); then
    # The release's own version first: a mirror may lack the newest security update's source.
    note "$name $version is no longer in the archive; taking the release's source"
    (cd "$work" && { apt_private source --download-only "$name/bookworm" >/dev/null 2>&1 ||
      apt_private source --download-only "$name" >/dev/null; })
  fi
  (cd "$work" && dpkg-source --no-check -x ./*.dsc unpacked >/dev/null)
  rm -rf "$into"
  mv "$work/unpacked" "$into"
  rm -rf "$work"
}

# Version of the Debian source package that an installed package was built from.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

# The options of Debian's build that change what SQLite writes or answers (SECURE_DELETE zeroes freed
# space, so the generated database has the Linux build's bytes).
sqlite_flags=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_SECURE_DELETE -DSQLITE_DEFAULT_RECURSIVE_TRIGGERS
  -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_MAX_VARIABLE_NUMBER=250000
  -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_OMIT_LOAD_EXTENSION)

build_sqlite() {
  local version prefix src
  version=$(source_version libsqlite3-dev)
  prefix=$deps/sqlite-$version-$(echo "${sqlite_flags[*]}" | md5sum | cut -c1-8)
  [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
  note "building SQLite $version"
  src=$cache/src-sqlite3
  fetch_source sqlite3 "$version" "$src"
  (cd "$src" && ./configure --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib" "$prefix/share/licences"
  x86_64-w64-mingw32-gcc-posix "${sqlite_flags[@]}" -c "$src/sqlite3.c" -o "$src/sqlite3.o"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$src/sqlite3.o"
  cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$prefix/include/"
  printf 'SQLite %s: the authors have dedicated the code to the public domain.\n' "$version" \
    >"$prefix/share/licences/sqlite.txt"
  rm -rf "$src"
  touch "$prefix/.done"
  echo "$prefix"
}

# zlib, for libcurl's compressed transfers (gzip, deflate): the library's C files into one archive.
build_zlib() {
  local version prefix src
  version=$(source_version zlib1g-dev)
  prefix=$deps/zlib-${version#*:}
  [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
  note "building zlib $version"
  src=$cache/src-zlib
  fetch_source zlib "$version" "$src"
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib" "$prefix/share/licences" "$src/obj"
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
    uncompr zutil; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$src/$c.c" -o "$src/obj/$c.o"
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libz.a" "$src"/obj/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  sed -n '/Copyright (C)/,/madler@alumni.caltech.edu/p' "$src/zlib.h" >"$prefix/share/licences/zlib.txt"
  rm -rf "$src"
  touch "$prefix/.done"
  echo "$prefix"
}

# A library from its Debian source package, built with its own CMake files into PREFIX (unless done
# before) with the licence file LICENCE kept as share/licences/NAME.txt. Prints PREFIX.
build_cmake_source() {
  local package=$1 version=$2 prefix=$3 licence=$4 name=$5 src
  shift 5
  [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
  note "building $package $version"
  src=$cache/src-$package
  fetch_source "$package" "$version" "$src"
  rm -rf "$prefix" "$src/build"
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$src/build" -j "$jobs" >/dev/null
  cmake --install "$src/build" >/dev/null
  mkdir -p "$prefix/share/licences"
  cp "$src/$licence" "$prefix/share/licences/$name.txt"
  rm -rf "$src"
  touch "$prefix/.done"
  echo "$prefix"
}

# libcurl with Schannel (the system's TLS) and the zlib above.
build_curl() {
  local version
  version=$(source_version libcurl4-openssl-dev)
  build_cmake_source curl "$version" "$deps/curl-$version-schannel-$(basename "$zlib")" COPYING curl \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=ON -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_DISABLE_LDAPS=ON -DENABLE_UNICODE=ON
}

# libxlsxwriter, for the workbook output: static, with the zip writer (minizip) it carries, on the zlib
# above.
build_xlsxwriter() {
  local version
  version=$(source_version libxlsxwriter-dev)
  build_cmake_source libxlsxwriter "$version" "$deps/xlsxwriter-$version-$(basename "$zlib")" License.txt \
    libxlsxwriter -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF \
    -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a"
}

# minizip's reader (unzip.c and the I/O layer it calls), for reading workbooks back: from Debian's
# minizip source package, on the zlib above. libxlsxwriter carries its own copy of the same I/O layer
# for its zip writer; whichever the linker takes first serves both.
build_minizip() {
  local version prefix src
  version=$(source_version libminizip-dev)
  prefix=$deps/minizip-$version-$(basename "$zlib")
  [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
  note "building minizip $version"
  src=$cache/src-minizip
  fetch_source minizip "$version" "$src"
  rm -rf "$prefix"
  mkdir -p "$prefix/include/minizip" "$prefix/lib" "$prefix/share/licences" "$src/obj"
  for c in ioapi unzip; do
    x86_64-w64-mingw32-gcc-posix -O2 -I"$zlib/include" -c "$src/$c.c" -o "$src/obj/$c.o"
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libminizip.a" "$src"/obj/*.o
  cp "$src/unzip.h" "$src/ioapi.h" "$src/zip.h" "$prefix/include/minizip/"
  sed -n '/Copyright/,/^$/p' "$src/unzip.h" >"$prefix/share/licences/minizip.txt"
  rm -rf "$src"
  touch "$prefix/.done"
  echo "$prefix"
}

# expat, the XML parser that reads workbooks back: static, from Debian's source package, whose
# library lies in its expat/ folder.
build_expat() {
  local version prefix src
  version=$(source_version libexpat1-dev)
  prefix=$deps/expat-$version
  [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
  note "building expat $version"
  src=$cache/src-expat
  fetch_source expat "$version" "$src"
  rm -rf "$prefix" "$src/build"
  cmake -S "$src/expat" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF >/dev/null
  # Debian's security fixes test "#if XML_DTD == 1", as its own (autotools) configuration defines it;
  # the CMake one defines the switches empty.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/; s/^#define XML_NS$/#define XML_NS 1/' "$src/build/expat_config.h"
  cmake --build "$src/build" -j "$jobs" >/dev/null
  cmake --install "$src/build" >/dev/null
  [ -f "$prefix/lib/libexpat.a" ] || { note "expat did not build"; return 1; }
  mkdir -p "$prefix/share/licences"
  cp "$src/expat/COPYING" "$prefix/share/licences/expat.txt"
  rm -rf "$src"
  touch "$prefix/.done"
  echo "$prefix"
}

build_googletest() {
  local version prefix
  version=$(sed -n 's/.*GOOGLETEST_VERSION \([0-9.]*\).*/\1/p' /usr/src/googletest/CMakeLists.txt)
  prefix=$deps/googletest-$version
  [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
  note "building GoogleTest $version"
  rm -rf "$prefix" "$cache/build-googletest"
  cmake -S /usr/src/googletest -B "$cache/build-googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$cache/build-googletest" -j "$jobs" >/dev/null
  cmake --install "$cache/build-googletest" >/dev/null
  rm -rf "$cache/build-googletest"
  touch "$prefix/.done"
  echo "$prefix"
}

# Qt for the window: Debian's qt6-base source at the host's version (whose moc, rcc and uic the cross
# build runs), static, with only what the window and its tests use. Keyed by the source version, the
# compiler and a hash of the configure line; patches/qt/*.patch are applied first and hashed too.
# Traps seen in 6.4.2, each of which breaks the build: with OpenGL off, dynamicgl stays on and the
# Windows platform plugin fails (QOpenGLStaticContext), so OpenGL keeps its default; ssl off still
# builds the Schannel plugin (schannel off too); direct2d off leaves directwrite3 on (off too); the
# source lacks 3rdparty/wintab (tabletevent off).
qt_flags=(-DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF
  -DINPUT_ssl=no -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_testlib=ON)

build_qt() {
  local version key prefix src patch
  version=$(source_version qt6-base-dev)
  key=$( (echo "${qt_flags[*]}"; cat "$root"/scripts/patches/qt/*.patch 2>/dev/null) | md5sum | cut -c1-8)
  prefix=$deps/qt-$version-$key
  [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
  note "building Qt $version for Windows (static; about 1,100 steps, 15-20 minutes on two cores)"
  src=$cache/src-qt6-base
  fetch_source qt6-base "$version" "$src"
  for patch in "$root"/scripts/patches/qt/*.patch; do
    [ -f "$patch" ] || continue
    note "applying $(basename "$patch")"
    patch -d "$src" -p1 --quiet <"$patch"
  done
  rm -rf "$prefix" "$src/build"
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${qt_flags[@]}" >"$cache/qt-configure.log" 2>&1 ||
    { tail -40 "$cache/qt-configure.log" >&2; exit 1; }
  cmake --build "$src/build" -j "$jobs" >"$cache/qt-build.log" 2>&1 || { tail -40 "$cache/qt-build.log" >&2; exit 1; }
  cmake --install "$src/build" >/dev/null
  mkdir -p "$prefix/share/licences"
  cp "$src/LICENSES/LGPL-3.0-only.txt" "$prefix/share/licences/qt-LGPL-3.0.txt" 2>/dev/null ||
    cp "$src/debian/copyright" "$prefix/share/licences/qt.txt"
  cp "$src/debian/copyright" "$prefix/share/licences/qt-copyright.txt"
  rm -rf "$src"
  touch "$prefix/.done"
  echo "$prefix"
}

sqlite=$(build_sqlite)
zlib=$(build_zlib)
curl=$(build_curl)
xlsxwriter=$(build_xlsxwriter)
minizip=$(build_minizip)
expat=$(build_expat)
googletest=$(build_googletest)
qt=$(build_qt)
[ "${1:-}" = --deps-only ] && exit 0

note "building into $build"
# The window with the static Qt: its host tools (moc, rcc, uic) are the build machine's Qt of the
# same version.
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$curl;$zlib;$xlsxwriter;$minizip;$expat;$googletest;$sqlite;$qt" -DCMAKE_PREFIX_PATH="$qt" \
  -DCURL_DIR="$curl/lib/cmake/CURL" -DSQLite3_INCLUDE_DIR="$sqlite/include" \
  -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.a" -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" \
  -DXLSXWRITER_INCLUDE_DIR="$xlsxwriter/include" -DXLSXWRITER_LIBRARY="$xlsxwriter/lib/libxlsxwriter.a" \
  -DMINIZIP_INCLUDE_DIR="$minizip/include/minizip" -DMINIZIP_LIBRARY="$minizip/lib/libminizip.a" \
  -DEXPAT_INCLUDE_DIR="$expat/include" -DEXPAT_LIBRARY="$expat/lib/libexpat.a" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DTOVARO_BUILD_APP=ON -DTOVARO_BUILD_BENCH=OFF \
  ${TOVARO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"

# The folder a Windows user copies: the window, the command line, the reference database and the
# notices of what is linked into them.
bin=$build/bin
mkdir -p "$bin/licences"
cp "$curl/share/licences/curl.txt" "$sqlite/share/licences/sqlite.txt" "$zlib/share/licences/zlib.txt" \
  "$xlsxwriter/share/licences/libxlsxwriter.txt" "$minizip/share/licences/minizip.txt" \
  "$expat/share/licences/expat.txt" "$bin/licences/"
cp "$qt/share/licences/qt-LGPL-3.0.txt" "$bin/licences/qt-LGPL-3.0.txt" 2>/dev/null || true
cp "$qt/share/licences/qt-copyright.txt" "$bin/licences/qt.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$bin/licences/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$bin/licences/gcc-runtime.txt" 2>/dev/null ||
  cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$bin/licences/gcc-runtime.txt" 2>/dev/null || true
rm -f "$build/tovaro-windows.zip"
(cd "$bin" && zip -q -r -X "$build/tovaro-windows.zip" tovaro.exe tovaro-cli.exe db/tvo_data.db \
  db/jp-municipalities.LICENSE licences)

# The per-user installer of the same files.
version=$(sed -n 's/^project(tovaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
makensis -V2 -INPUTCHARSET UTF8 -DSOURCE="$bin" -DICON="$root/app/icons/tovaro.ico" -DVERSION="$version" \
  -DOUTFILE="$build/tovaro-setup.exe" packaging/windows/tovaro-setup.nsi >/dev/null
note "done: $bin/tovaro.exe, $bin/tovaro-cli.exe, $build/tovaro-windows.zip and $build/tovaro-setup.exe"
