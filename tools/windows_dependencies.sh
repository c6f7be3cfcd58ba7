#!/usr/bin/env bash
# Builds the libraries the Windows program links (freeglut and GLEW) and
# its test programs (GoogleTest) for 64-bit Windows, from Debian's own
# source packages of the versions this machine's Linux build uses:
#
#   tools/windows_dependencies.sh BUILD_DIR
#
# The sources come with `apt-get source` under an apt configuration of this
# script's own in BUILD_DIR/apt (its deb-src lines are the machine's own
# Debian repositories); the machine's apt set-up is not touched. Each
# library is cross-built with cmake/mingw-w64-x86_64.cmake and installed
# into BUILD_DIR/prefix; its licence goes to BUILD_DIR/licences. A library
# already built (its stamp names the version) is not built again, so the
# configure step of the windows preset can call this every time.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"
jobs="${AGE_JOBS:-4}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
prefix="$build/prefix"
licences="$build/licences"
sources="$build/sources"
apt_dir="$build/apt"

# The Linux build's packages, and the source packages they come from.
linux_packages=(freeglut3-dev libglew-dev libgtest-dev)

say() {
    echo "-- windows dependencies: $*"
}

fail() {
    echo "windows dependencies: $*" >&2
    exit 1
}

# "source=version" of the source package a binary package was built from.
source_of() {
    dpkg-query -W -f='${source:Package}=${source:Version}' "$1" 2>/dev/null ||
        fail "$1 is not installed (tools/install_packages.sh installs the build's packages)"
}

# deb-src lines for the Debian repositories this machine takes its packages
# from: the same sites, suites and components.
write_source_list() {
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg options=""
    [ -f "$keyring" ] && options="[signed-by=$keyring] "
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
        awk 'NF == 3' | sort -u |
        while read -r uri release component; do
            echo "deb-src ${options}${uri} ${release} ${component}"
        done >"$apt_dir/sources.list"
    [ -s "$apt_dir/sources.list" ] || fail "apt knows no Debian repository to take source packages from"
}

apt_private() {
    apt-get -q \
        -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$apt_dir/lists" \
        -o Dir::Cache="$apt_dir/cache" \
        -o APT::Sandbox::User="$(id -un)" \
        "$@"
}

# The source lists once per set-up directory; `apt-get source` unpacks into
# the working directory and applies Debian's patches.
fetch_source() {
    local wanted="$1" name="${1%%=*}" version="${1#*=}"
    local upstream="${version#*:}"
    upstream="${upstream%-*}"
    local tree="$sources/$name-$upstream"
    if [ -f "$tree/.fetched-$version" ]; then
        echo "$tree"
        return
    fi
    if [ ! -f "$apt_dir/lists/.updated" ]; then
        mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
        write_source_list
        say "reading the source package lists" >&2
        apt_private update >"$apt_dir/update.log" 2>&1 || {
            cat "$apt_dir/update.log" >&2
            fail "apt-get update of the source lists failed"
        }
        touch "$apt_dir/lists/.updated"
    fi
    say "fetching $wanted" >&2
    rm -rf "$tree"
    mkdir -p "$sources"
    (cd "$sources" && apt_private source "$wanted" >"$sources/$name.log" 2>&1) || {
        cat "$sources/$name.log" >&2
        fail "apt-get source $wanted failed"
    }
    [ -d "$tree" ] || fail "apt-get source $wanted left no $tree"
    touch "$tree/.fetched-$version"
    echo "$tree"
}

# Configures, builds and installs one CMake project for Windows.
cross_build() {
    local name="$1" source_dir="$2"
    shift 2
    local dir="$build/build-$name"
    cmake -S "$source_dir" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" \
        "$@" >"$dir.log" 2>&1 &&
        cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 &&
        cmake --install "$dir" >>"$dir.log" 2>&1 || {
        tail -n 60 "$dir.log" >&2
        fail "building $name for Windows failed (the whole log: $dir.log)"
    }
}

# Builds name (a source package) with its licence file, unless the stamp
# says this version is built already.
build_dependency() {
    local name="$1" version="$2" licence="$3" subdir="$4"
    shift 4
    local stamp="$prefix/.built-$name-$version"
    if [ -f "$stamp" ]; then
        return
    fi
    local tree
    tree="$(fetch_source "$name=$version")"
    say "building $name $version for Windows"
    mkdir -p "$prefix"
    cross_build "$name" "$tree/$subdir" "$@"
    mkdir -p "$licences"
    cp "$tree/$licence" "$licences/$name.txt"
    # Debian's own account of the licences of the whole source package.
    cp "$tree/debian/copyright" "$licences/$name.debian-copyright.txt"
    touch "$stamp"
}

for package in "${linux_packages[@]}"; do
    wanted="$(source_of "$package")"
    name="${wanted%%=*}"
    version="${wanted#*=}"
    case "$name" in
    freeglut)
        # Static only; the GL programs of its demos are of no use here.
        build_dependency "$name" "$version" COPYING . \
            -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
            -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_GLES=OFF -DINSTALL_PDB=OFF
        ;;
    glew)
        build_dependency "$name" "$version" LICENSE.txt build/cmake \
            -DBUILD_SHARED_LIBS=OFF -DBUILD_UTILS=OFF -Dglew-cmake_BUILD_SHARED=OFF
        ;;
    googletest)
        build_dependency "$name" "$version" LICENSE . \
            -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
        ;;
    *)
        fail "no Windows build is known for the source package $name"
        ;;
    esac
done
say "ready in $prefix"
