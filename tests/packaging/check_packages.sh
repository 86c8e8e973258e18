#!/usr/bin/env bash
# Builds both Debian packages from a built tree, checks them with lintian, unpacks them with dpkg into
# a fresh root and checks the layout, the service unit and the install script's user creation.
# Usage: check_packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_packages: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
game=$(ls "$work"/out/qingfeng_*.deb)
server=$(ls "$work"/out/qingfeng-server_*.deb)

# lintian dislikes running as root but works; only its errors fail the check.
lintian --fail-on error "$game" "$server" 2>/dev/null || fail "lintian reports errors"

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --unpack "$game" "$server" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg cannot unpack"; }

for f in usr/games/qingfeng usr/bin/qingfeng-server; do
  [[ -x $root/$f ]] || fail "$f is missing or not executable"
done
for f in usr/share/applications/qingfeng.desktop usr/share/icons/hicolor/scalable/apps/qingfeng.svg \
         usr/share/metainfo/qingfeng.metainfo.xml usr/lib/systemd/system/qingfeng-server.service \
         usr/share/doc/qingfeng/copyright usr/share/doc/qingfeng-server/copyright \
         usr/share/man/man6/qingfeng.6.gz usr/share/man/man8/qingfeng-server.8.gz; do
  [[ -s $root/$f ]] || fail "$f is missing"
done
grep -qx /etc/qingfeng-server/server.conf "$root/var/lib/dpkg/info/qingfeng-server.conffiles" ||
  fail "the server's settings are not a conffile"
[[ -f $root/etc/qingfeng-server/server.conf.dpkg-new ]] || fail "the server's settings are not unpacked"
grep -qx /etc/logrotate.d/qingfeng-server "$root/var/lib/dpkg/info/qingfeng-server.conffiles" ||
  fail "the logrotate file is not a conffile"
grep -q 'HUP qingfeng-server.service' "$root/etc/logrotate.d/qingfeng-server.dpkg-new" ||
  fail "logrotate does not tell the server to open its logs again"
grep -qx 'adnet = off' "$root/etc/qingfeng-server/server.conf.dpkg-new" || fail "the packaged server serves the ad-network stand-in"
grep -q '^Exec=qingfeng$' "$root/usr/share/applications/qingfeng.desktop" || fail "desktop entry does not start qingfeng"
grep -q '<launchable type="desktop-id">qingfeng.desktop</launchable>' "$root/usr/share/metainfo/qingfeng.metainfo.xml" ||
  fail "metainfo does not name the desktop entry"
! grep -q '@' "$root/usr/share/metainfo/qingfeng.metainfo.xml" || fail "metainfo has an unfilled placeholder"

# The default settings parse: the server reads them and stops at the missing certificate. A free
# port stands in for the configured one, which anything else on the machine may hold.
conf="$root/etc/qingfeng-server/server.conf.dpkg-new"
out=$("$root/usr/bin/qingfeng-server" --config "$conf" --port 0 --data-dir "$work/data" --access-log - 2>&1 || true)
grep -qi "tls\|certificate\|server.pem" <<<"$out" || fail "the server did not get as far as its certificate: $out"

# The unit, pointed at the unpacked binary, passes systemd's own check without a word.
unit="$work/qingfeng-server.service"
sed "s|/usr/bin/qingfeng-server|$root/usr/bin/qingfeng-server|" "$root/usr/lib/systemd/system/qingfeng-server.service" >"$unit"
verify=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
[[ -z $verify ]] || fail "systemd-analyze verify: $verify"
for key in User=qingfeng-server NoNewPrivileges=yes ProtectSystem=strict StateDirectory=qingfeng-server; do
  grep -qx "$key" "$unit" || fail "the unit lacks $key"
done

# The install script makes the system user when it is missing, and only then (commands stubbed).
postinst="$root/var/lib/dpkg/info/qingfeng-server.postinst"
stubs="$work/stubs"
mkdir -p "$stubs"
for cmd in adduser install systemctl deluser delgroup rm rmdir; do
  printf '#!/bin/sh\necho %s "$@" >>"%s/calls"\n' "$cmd" "$work" >"$stubs/$cmd"
done
printf '#!/bin/sh\n[ -n "$USER_EXISTS" ]\n' >"$stubs/getent"
chmod +x "$stubs"/*
PATH="$stubs:$PATH" sh "$postinst" configure
grep -q '^adduser .*--system.* qingfeng-server$' "$work/calls" || fail "postinst does not create the system user"
rm "$work/calls"
USER_EXISTS=1 PATH="$stubs:$PATH" sh "$postinst" configure
! grep -q '^adduser' "$work/calls" 2>/dev/null || fail "postinst adds the user a second time"

# Purging removes the system user and the keys, and keeps the database (commands stubbed).
rm -f "$work/calls"
USER_EXISTS=1 PATH="$stubs:$PATH" sh "$root/var/lib/dpkg/info/qingfeng-server.postrm" purge
grep -q '^deluser .*--system qingfeng-server$' "$work/calls" || fail "purge keeps the system user"
grep -q '^rm -rf .*/etc/qingfeng-server/tls' "$work/calls" || fail "purge keeps the TLS keys"
grep -q '^rm -f /var/lib/qingfeng-server/ssv.key$' "$work/calls" || fail "purge keeps the callback key"
! grep -q 'qingfeng.db' "$work/calls" || fail "purge touches the database"

echo "packages: $(basename "$game") $(basename "$server") unpacked and checked"
