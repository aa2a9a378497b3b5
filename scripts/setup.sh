#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: a second run installs nothing new and reuses the SQLCipher build.
#
#   scripts/setup.sh            install packages, build SQLCipher if needed
#   scripts/setup.sh --print-sqlcipher-prefix
#                               print where SQLCipher lives (after setup)
#
# SQLCipher: Debian 12's own is 3.4.1 on SQLite 3.15, too old for the schemas
# this system runs (STRICT tables, DROP COLUMN, RETURNING, window functions,
# UPDATE ... FROM). The script builds SQLCipher 4 from Debian's source package
# of the next release, found through the machine's own apt mirror, into a
# cache outside the repository. Where the system's libsqlcipher-dev is 4.5 or
# newer it is used instead.
#
# sntrup761 oracle: the KEM tests compare our sntrup761 byte for byte with an
# independent implementation of the same published form, OpenSSH's portable
# sntrup761.c (public domain). The script takes that one file from Debian's
# openssh source package of the machine's own release into
# $cache/sntrup761-oracle/; the tests compile it with a harness of their own.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${WISPLINE_CACHE:-/var/cache/wispline}
next_suite=trixie          # the Debian release after bookworm
sqlcipher_prefix_file="$cache/sqlcipher.prefix"

die() { echo "setup: $*" >&2; exit 1; }
say() { echo "setup: $*" >&2; }

if [ "${1:-}" = "--print-sqlcipher-prefix" ]; then
  [ -f "$sqlcipher_prefix_file" ] || die "SQLCipher is not set up yet; run scripts/setup.sh"
  cat "$sqlcipher_prefix_file"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || die "must run as root (or with sudo available)"
  sudo=sudo
fi

# ---- Debian packages -------------------------------------------------------
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing: ${missing[*]}"
  $sudo apt-get update -qq || die "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || die "could not install: ${missing[*]}"
fi

# ---- Debian source packages -------------------------------------------------
# The Debian mirror this machine already uses: the archive behind its bookworm
# "main" lines (labelled Debian, not Debian-Security).
debian_mirror() {
  local m
  m=$(apt-cache policy 2>/dev/null | awk '
    /^ *[0-9]+ (https?|file):/ { url=$2; next }
    /release / && /o=Debian,/ && /l=Debian,/ && url != "" { print url; exit }
  ')
  [ -n "$m" ] || die "no Debian mirror found in the apt configuration (is 'apt-get update' done?)"
  echo "$m"
}

# source_index WORKDIR MIRROR SUITE: a private apt state in WORKDIR/apt that
# knows only SUITE's source index; sets aptopts for apt-get to use it.
source_index() {
  local aptdir="$1/apt"
  mkdir -p "$aptdir/lists/partial" "$aptdir/archives/partial"
  echo "deb-src $2 $3 main" > "$aptdir/sources.list"
  aptopts=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/none"
           -o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
           -o "APT::Sandbox::User=root")
  apt-get "${aptopts[@]}" -qq update || die "could not read the $3 source index from $2"
}

$sudo mkdir -p "$cache"

# ---- sntrup761 oracle (tests only) -------------------------------------------
# OpenSSH's sntrup761.c from the bookworm openssh source package, kept as the
# single file in $cache/sntrup761-oracle/. Skipped when it is already there.
oracle_dir="$cache/sntrup761-oracle"
if [ ! -s "$oracle_dir/sntrup761.c" ]; then
  say "fetching the sntrup761 test oracle from bookworm's openssh sources"
  omirror=$(debian_mirror)
  owork=$(mktemp -d)
  source_index "$owork" "$omirror" bookworm
  (cd "$owork" && apt-get "${aptopts[@]}" -qq source --download-only openssh) \
    || { rm -rf "$owork"; die "could not download the openssh source package"; }
  orig=$(ls "$owork"/openssh_*.orig.tar.* 2>/dev/null | head -n 1)
  [ -n "$orig" ] || { rm -rf "$owork"; die "openssh source package has no upstream tarball"; }
  # apt checked the tarball against the signed source index; only the one file
  # is taken out of it.
  (cd "$owork" && tar -xf "$orig" --wildcards --no-anchored --strip-components=1 '*/sntrup761.c') \
    || { rm -rf "$owork"; die "no sntrup761.c in $orig"; }
  $sudo mkdir -p "$oracle_dir"
  $sudo cp "$owork/sntrup761.c" "$oracle_dir/sntrup761.c.tmp"
  $sudo mv "$oracle_dir/sntrup761.c.tmp" "$oracle_dir/sntrup761.c"
  basename "$orig" | $sudo tee "$oracle_dir/SOURCE" >/dev/null
  rm -rf "$owork"
  say "sntrup761 oracle in $oracle_dir"
fi

# ---- SQLCipher ---------------------------------------------------------------
system_ok=no
if ver=$(dpkg-query -W -f='${Version}' libsqlcipher-dev 2>/dev/null) && [ -n "$ver" ]; then
  if dpkg --compare-versions "$ver" ge 4.5; then system_ok=yes; fi
fi

if [ "$system_ok" = yes ]; then
  echo "system" | $sudo tee "$sqlcipher_prefix_file" >/dev/null
  say "using the system's libsqlcipher-dev $ver"
  exit 0
fi

# The finished build is reused when its stamp is present.
for stamp in "$cache"/sqlcipher-*/.complete; do
  if [ -f "$stamp" ]; then
    prefix=$(dirname "$stamp")
    echo "$prefix" | $sudo tee "$sqlcipher_prefix_file" >/dev/null
    say "SQLCipher already built in $prefix"
    exit 0
  fi
done

mirror=$(debian_mirror)
say "building SQLCipher from $next_suite sources of $mirror"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_index "$work" "$mirror" "$next_suite"
(cd "$work" && apt-get "${aptopts[@]}" -qq source --download-only sqlcipher) \
  || die "could not download the sqlcipher source package"
dsc=$(ls "$work"/sqlcipher_*.dsc | head -n 1)
[ -n "$dsc" ] || die "sqlcipher source package has no .dsc"
# apt checked the files against the signed source index; dpkg-source only unpacks
# and applies Debian's patches (its own signature check lacks the uploader's key).
(cd "$work" && dpkg-source -x "$dsc" src >"$work/unpack.log" 2>&1) \
  || { cat "$work/unpack.log" >&2; die "dpkg-source could not unpack $dsc"; }
version=$(basename "$dsc" .dsc); version=${version#sqlcipher_}
prefix="$cache/sqlcipher-$version"

cd "$work/src"
# FTS5 on, OpenSSL as the crypto provider, codec on, temporary store in memory.
# Static and position independent, so it links into the program and into the
# chat core's shared library alike.
CFLAGS="-O2 -fPIC -DSQLITE_HAS_CODEC -DSQLITE_TEMP_STORE=2 -DSQLITE_ENABLE_FTS5 \
 -DSQLITE_ENABLE_JSON1 \
 -DSQLITE_THREADSAFE=1 \
 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_MAX_SCHEMA_RETRY=25" \
LDFLAGS="-lcrypto" \
  ./configure --prefix="$prefix" --enable-tempstore=yes --enable-fts5 --enable-threadsafe \
    --disable-tcl --disable-shared --enable-static --disable-readline >"$work/configure.log" 2>&1 \
  || { tail -n 30 "$work/configure.log" >&2; die "SQLCipher configure failed"; }
make -j"$(nproc)" >"$work/make.log" 2>&1 \
  || { tail -n 30 "$work/make.log" >&2; die "SQLCipher build failed"; }
$sudo rm -rf "$prefix"
$sudo make install >"$work/install.log" 2>&1 \
  || { tail -n 30 "$work/install.log" >&2; die "SQLCipher install failed"; }
$sudo touch "$prefix/.complete"
echo "$prefix" | $sudo tee "$sqlcipher_prefix_file" >/dev/null
say "SQLCipher $version installed in $prefix"
