#!/usr/bin/env bash
# Builds the release packages, the Linux .tar.gz (run preset) and the Windows ZIP (windows
# preset), and uses each as an operator would: unpacked into a new folder whose name has a space
# and letters beyond ASCII, the first start's hint and README's copy of levels.json.sample to
# levels.json, `level-preview check` on it, a picture, and server-sim sessions there (Params,
# Reload, roll), started inside the folder and with --root; the ZIP's programs run under Wine.
# Then unpacks each package again over the install whose levels.json was edited (tar, unzip -o),
# and installs a server folder twice with `cmake --install` (and once into DESTDIR): the
# operator's levels.json stays as it is; and the Windows build once: its sample has CR LF line
# ends, as in the ZIP.
#   QM_PACKAGE_LINUX_BUILD=DIR QM_PACKAGE_WINDOWS_BUILD=DIR   other build folders, configured
set -euo pipefail
cd "$(dirname "$0")/../.."

linux_build="$(realpath -m "${QM_PACKAGE_LINUX_BUILD:-build/run}")"
windows_build="$(realpath -m "${QM_PACKAGE_WINDOWS_BUILD:-build/windows}")"
[ -n "${QM_PACKAGE_LINUX_BUILD:-}" ] || scripts/configure.sh run >/dev/null
[ -n "${QM_PACKAGE_WINDOWS_BUILD:-}" ] || scripts/configure.sh windows >/dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "packages: $*" >&2
  exit 1
}

for build in "$linux_build" "$windows_build"; do
  if ! cmake --build "$build" -j "$(nproc)" --target package >"$scratch/package.log" 2>&1; then
    cat "$scratch/package.log"
    fail "cannot build the package of $build"
  fi
done
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $linux_build/CMakeCache.txt"
tarball="$linux_build/packages/Quillomarvence-$version-linux-x86_64.tar.gz"
zip="$windows_build/packages/Quillomarvence-$version-windows-x64.zip"
[ -f "$tarball" ] || fail "no $tarball"
[ -f "$zip" ] || fail "no $zip"

# Each package unpacks into one folder of its own name, inside a folder named as an operator
# might name it.
unpacked="$scratch/Serveur é Сервер"
mkdir -p "$unpacked"
tar -xzf "$tarball" -C "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
linux_server="$unpacked/Quillomarvence-$version-linux-x86_64"
windows_server="$unpacked/Quillomarvence-$version-windows-x64"

wine=/usr/lib/wine/wine64
export WINEPREFIX="$windows_build/wine-prefix" WINEDEBUG=-all
# Creates or updates the prefix first, so no session waits for it; Wine's background programs
# keep the streams they are given, so they get a file.
"$wine" wineboot --init </dev/null >"$scratch/wineboot.log" 2>&1 || {
  cat "$scratch/wineboot.log"
  fail "wineboot in $WINEPREFIX failed"
}

# What an operator finds in each folder: the sample as levels.json.sample, as the repository has
# it, its lines ending as the system's editors expect, and nothing at the path of the operator's
# own levels.json.
linux_files=(bin/server-sim bin/level-preview lib/libArkApi.so
             ArkApi/Plugins/Quillomarvence/Quillomarvence.so README.txt LICENSE.txt)
windows_files=(server-sim.exe level-preview.exe ArkApi.dll libstdc++-6.dll libgcc_s_seh-1.dll
               libwinpthread-1.dll ArkApi/Plugins/Quillomarvence/Quillomarvence.dll README.txt
               LICENSE.txt)
for file in "${linux_files[@]}"; do [ -f "$linux_server/$file" ] || fail "the tarball has no $file"; done
for file in "${windows_files[@]}"; do [ -f "$windows_server/$file" ] || fail "the ZIP has no $file"; done
config=ArkApi/Plugins/Quillomarvence/levels.json
# On Windows the sample's lines end in CR LF (older Notepad shows LF alone as one line).
sed 's/$/\r/' config/levels.json >"$scratch/levels-crlf.json"
grep -q $'\r' config/levels.json && fail "config/levels.json has CR line ends; it should have LF"
cmp -s "$linux_server/$config.sample" config/levels.json ||
  fail "$linux_server has not the sample $config.sample"
cmp -s "$windows_server/$config.sample" "$scratch/levels-crlf.json" ||
  fail "$windows_server has not the sample $config.sample with CR LF line ends"
for server in "$linux_server" "$windows_server"; do
  [ ! -e "$server/$config" ] || fail "$server holds a $config, which unpacking over an install would replace"
done
if tar -tzf "$tarball" | grep -q "/$config\$"; then fail "the tarball holds a $config"; fi
if unzip -Z1 "$zip" | grep -q "/$config\$"; then fail "the ZIP holds a $config"; fi

# A first start without levels.json says which file to copy where; README's one copy command
# (cp on Linux, copy in cmd on Windows) makes it, and the sessions below run on it.
(cd "$linux_server" && bin/server-sim </dev/null >/dev/null 2>"$scratch/first_linux.err") ||
  fail "first start: server-sim failed"
grep -qF "  it has no levels.json; to start from the sample: cp -n '$linux_server/$config.sample' '$linux_server/$config'" \
  "$scratch/first_linux.err" || { cat "$scratch/first_linux.err" >&2; fail "first start: no copy hint"; }
(cd "$linux_server" && cp ArkApi/Plugins/Quillomarvence/levels.json.sample ArkApi/Plugins/Quillomarvence/levels.json)
(cd "$windows_server" && "$wine" cmd /c copy ArkApi\\Plugins\\Quillomarvence\\levels.json.sample \
   ArkApi\\Plugins\\Quillomarvence\\levels.json </dev/null >"$scratch/copy.out" 2>&1) ||
  { cat "$scratch/copy.out" >&2; fail "first start: copy in cmd failed"; }
cmp -s "$linux_server/$config" config/levels.json || fail "first start: $linux_server/$config is not the sample"
cmp -s "$windows_server/$config" "$scratch/levels-crlf.json" ||
  fail "first start: $windows_server/$config is not the sample"

# The session and its exact answers for the sample file (Chance 0.5: the first draws of a fresh
# generator raise level 12 to 98).
session_input=$'Quillomarvence.Params\nQuillomarvence.Reload\nroll 12\nquit\n'
session_answers=$'chat 0 0 1 1: Chance 0.5; MinLevel 30; MaxLevel 150\nchat 0 1 0 1: Reloaded config\nlevel 98\n'
check_answers=$'ArkApi/Plugins/Quillomarvence/levels.json: the plugin will use Chance 0.5, MinLevel 30, MaxLevel 150\nArkApi/Plugins/Quillomarvence/levels.json: Chance 0.5 raises about 50.5 % of the rolls below MinLevel 30 (a draw between 0 and 0.99 must fall below Chance)\n'
# Windows shows the path with its own separators.
windows_check_answers=$'ArkApi\\Plugins\\Quillomarvence\\levels.json: the plugin will use Chance 0.5, MinLevel 30, MaxLevel 150\nArkApi\\Plugins\\Quillomarvence\\levels.json: Chance 0.5 raises about 50.5 % of the rolls below MinLevel 30 (a draw between 0 and 0.99 must fall below Chance)\n'

# expect NAME EXPECTED_OUT LINE_END DIR INPUT COMMAND...: runs COMMAND in DIR with INPUT on
# standard input; it must exit 0 and print exactly EXPECTED_OUT, its lines ending in LINE_END.
expect() {
  local name="$1" expected="$2" line_end="$3" dir="$4" input="$5"
  shift 5
  local out="$scratch/$name.out" err="$scratch/$name.err" status=0
  (cd "$dir" && printf '%s' "$input" | "$@" >"$out" 2>"$err") || status=$?
  printf '%s' "${expected//$'\n'/$line_end}" >"$scratch/$name.expected"
  if [ "$status" -ne 0 ] || ! cmp -s "$out" "$scratch/$name.expected"; then
    echo "packages $name: exit status $status, standard output:" >&2
    cat -A "$out" >&2
    echo "expected:" >&2
    cat -A "$scratch/$name.expected" >&2
    echo "standard error:" >&2
    cat "$err" >&2
    exit 1
  fi
  echo "packages $name: as expected"
}

# session NAME SERVER_FOLDER LINE_END DIR COMMAND...: the session, which keeps its log in the
# server folder.
session() {
  local name="$1" server="$2" line_end="$3" dir="$4"
  shift 4
  rm -rf "$server/logs"
  expect "$name" "$session_answers" "$line_end" "$dir" "$session_input" "$@"
  [ -f "$server/logs/server.log" ] || fail "$name: no $server/logs/server.log"
}

preview_args=(ArkApi/Plugins/Quillomarvence/levels.json 6:1:5 4:6:12 2:13:20 1:21:30 --summary)

# The tarball on Linux.
expect linux_check "$check_answers" $'\n' "$linux_server" "" bin/level-preview check
session linux_session_inside "$linux_server" $'\n' "$linux_server" bin/server-sim
session linux_session_root "$linux_server" $'\n' "$scratch" "$linux_server/bin/server-sim" --root "$linux_server"
(cd "$linux_server" && bin/level-preview "${preview_args[@]}" --png preview.png --svg preview.svg \
   >"$scratch/linux_preview.out") || fail "linux preview: level-preview failed"
[ "$(head -c 4 "$linux_server/preview.png" | od -An -c | tr -d ' ')" = '211PNG' ] ||
  fail "linux preview: preview.png is not a PNG"

# The ZIP under Wine.
expect windows_check "$windows_check_answers" $'\r\n' "$windows_server" "" "$wine" level-preview.exe check
session windows_session_inside "$windows_server" $'\r\n' "$windows_server" "$wine" server-sim.exe
session windows_session_root "$windows_server" $'\r\n' "$scratch" "$wine" "$windows_server/server-sim.exe" --root "$windows_server"
(cd "$windows_server" && "$wine" level-preview.exe "${preview_args[@]}" --svg preview.svg \
   >"$scratch/windows_preview.out" 2>"$scratch/windows_preview.err") ||
  { cat "$scratch/windows_preview.err" >&2; fail "windows preview: level-preview.exe failed"; }
tr -d '\r' <"$scratch/windows_preview.out" | cmp -s - "$scratch/linux_preview.out" ||
  fail "windows preview: the report differs from the Linux one"
cmp -s "$windows_server/preview.svg" "$linux_server/preview.svg" ||
  fail "windows preview: preview.svg differs from the Linux one"
if (cd "$windows_server" && "$wine" level-preview.exe "${preview_args[@]}" --png preview.png \
      >/dev/null 2>"$scratch/windows_png.err"); then
  fail "windows preview: --png did not fail"
fi
grep -q "draws no PNG" "$scratch/windows_png.err" || {
  cat "$scratch/windows_png.err" >&2
  fail "windows preview: --png failed without saying why"
}
echo "packages preview: the same report and SVG from both packages; the ZIP's refuses --png"

# Unpacking a release over an install, as an upgrade does: the plugin is the release's again, the
# operator's edited levels.json is kept byte for byte, by tar and by unzip -o.
edited='{"Chance": 1, "MinLevel": 40, "MaxLevel": 60}'
for server in "$linux_server" "$windows_server"; do printf '%s\r\n' "$edited" >"$server/$config"; done
printf 'old' >"$linux_server/ArkApi/Plugins/Quillomarvence/Quillomarvence.so"
printf 'old' >"$windows_server/ArkApi/Plugins/Quillomarvence/Quillomarvence.dll"
tar -xzf "$tarball" -C "$unpacked"
unzip -o -q "$zip" -d "$unpacked"
for server in "$linux_server" "$windows_server"; do
  [ "$(cat "$server/$config")" = "$edited"$'\r' ] || fail "unpacking over $server replaced its $config"
done
cmp -s "$linux_server/$config.sample" config/levels.json || fail "unpacking over $linux_server: no sample"
cmp -s "$windows_server/$config.sample" "$scratch/levels-crlf.json" ||
  fail "unpacking over $windows_server: no sample"
cmp -s "$linux_server/ArkApi/Plugins/Quillomarvence/Quillomarvence.so" \
  <(tar -xzOf "$tarball" "$(basename "$linux_server")/ArkApi/Plugins/Quillomarvence/Quillomarvence.so") ||
  fail "unpacking over $linux_server did not put the release's plugin back"
cmp -s "$windows_server/ArkApi/Plugins/Quillomarvence/Quillomarvence.dll" \
  <(unzip -p "$zip" "$(basename "$windows_server")/ArkApi/Plugins/Quillomarvence/Quillomarvence.dll") ||
  fail "unpacking over $windows_server did not put the release's plugin back"
expect linux_upgraded $'chat 0 0 1 1: Chance 1; MinLevel 40; MaxLevel 60\n' $'\n' "$linux_server" \
  $'Quillomarvence.Params\nquit\n' bin/server-sim
expect windows_upgraded $'chat 0 0 1 1: Chance 1; MinLevel 40; MaxLevel 60\n' $'\r\n' "$windows_server" \
  $'Quillomarvence.Params\nquit\n' "$wine" server-sim.exe
# A release of another version names its folder otherwise: README's route into an install's own
# folder, whatever its name.
install="$scratch/my server"
cp -a "$linux_server" "$install"
printf 'old' >"$install/ArkApi/Plugins/Quillomarvence/Quillomarvence.so"
tar -xzf "$tarball" --strip-components=1 -C "$install"
[ "$(cat "$install/$config")" = "$edited"$'\r' ] || fail "tar --strip-components=1 replaced $config"
cmp -s "$install/ArkApi/Plugins/Quillomarvence/Quillomarvence.so" \
  "$linux_server/ArkApi/Plugins/Quillomarvence/Quillomarvence.so" ||
  fail "tar --strip-components=1 did not put the release's plugin into the install"
echo "packages upgrade: unpacked over an install (tar, unzip -o, tar --strip-components=1), the plugin is new and levels.json as edited"

# Installing into a server folder lays down the sample only, and installing again keeps the
# operator's levels.json; DESTDIR is honoured.
installed="$scratch/installed é"
cmake --install "$linux_build" --prefix "$installed" >/dev/null
cmp -s "$installed/$config.sample" config/levels.json ||
  fail "install: a new server folder did not get $config.sample"
[ ! -e "$installed/$config" ] || fail "install: a new server folder got a $config"
printf '%s\n' "$edited" >"$installed/$config"
cmake --install "$linux_build" --prefix "$installed" >/dev/null
[ "$(cat "$installed/$config")" = "$edited" ] ||
  fail "install: installing again replaced the operator's levels.json"
expect install_session $'chat 0 0 1 1: Chance 1; MinLevel 40; MaxLevel 60\n' $'\n' "$scratch" \
  $'Quillomarvence.Params\nquit\n' "$installed/bin/server-sim" --root "$installed"
prefix="/opt/quillomarvence-destdir-check-$$"
DESTDIR="$scratch/stage" cmake --install "$linux_build" --prefix "$prefix" >/dev/null
[ ! -e "$prefix" ] || fail "install: DESTDIR was not honoured, $prefix exists"
cmp -s "$scratch/stage$prefix/$config.sample" config/levels.json ||
  fail "install: DESTDIR$prefix did not get $config.sample"
printf '%s\n' "$edited" >"$scratch/stage$prefix/$config"
DESTDIR="$scratch/stage" cmake --install "$linux_build" --prefix "$prefix" >/dev/null
[ "$(cat "$scratch/stage$prefix/$config")" = "$edited" ] ||
  fail "install: installing again into DESTDIR replaced the operator's levels.json"
# The Windows build installs the sample with CR LF line ends, as its ZIP holds it.
installed_windows="$scratch/installed windows"
cmake --install "$windows_build" --prefix "$installed_windows" >/dev/null
cmp -s "$installed_windows/$config.sample" "$scratch/levels-crlf.json" ||
  fail "install: the Windows build's $config.sample has not CR LF line ends"
[ ! -e "$installed_windows/$config" ] || fail "install: the Windows build laid down a $config"
echo "packages install: a new folder gets levels.json.sample, an operator's levels.json is kept (DESTDIR too); CR LF from the Windows build"
