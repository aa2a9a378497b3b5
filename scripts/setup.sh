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

# ---- SQLCipher ---------------------------------------------------------------
system_ok=no
if ver=$(dpkg-query -W -f='${Version}' libsqlcipher-dev 2>/dev/null) && [ -n "$ver" ]; then
  if dpkg --compare-versions "$ver" ge 4.5; then system_ok=yes; fi
fi

$sudo mkdir -p "$cache"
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

# Find the Debian mirror this machine already uses: the archive behind its
# bookworm "main" lines (labelled Debian, not Debian-Security).
mirror=$(apt-cache policy 2>/dev/null | awk '
  /^ *[0-9]+ (https?|file):/ { url=$2; next }
  /release / && /o=Debian,/ && /l=Debian,/ && url != "" { print url; exit }
')
[ -n "$mirror" ] || die "no Debian mirror found in the apt configuration (is 'apt-get update' done?)"
say "building SQLCipher from $next_suite sources of $mirror"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aptdir="$work/apt"
mkdir -p "$aptdir/lists/partial" "$aptdir/archives/partial"
echo "deb-src $mirror $next_suite main" > "$aptdir/sources.list"
aptopts=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/none"
         -o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
         -o "APT::Sandbox::User=root")
apt-get "${aptopts[@]}" -qq update || die "could not read the $next_suite source index from $mirror"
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
