#!/usr/bin/env bash
# The set-up a new user follows: the README's install block, then scripts/test, and
# scripts/deps.sh as root. Every tool they call is a stand-in that notes its arguments, so that
# what each script asks of cmake, ctest and apt-get is checked without a build.
#   check_scripts.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check_scripts: $*" >&2
  exit 1
}

fake="$work/bin"
mkdir -p "$fake"
for tool in cmake ctest cpack apt apt-get; do
  cat > "$fake/$tool" << EOF
#!/usr/bin/env bash
echo "$tool \$*" >> "$work/calls"
# A configuration makes its build folder, as cmake does.
if [[ $tool == cmake ]]; then
  while ((\$#)); do
    [[ \$1 == -B ]] && mkdir -p "\$2"
    shift
  done
fi
exit 0
EOF
  chmod +x "$fake/$tool"
done
# Every package is installed, but where a test says otherwise.
cat > "$fake/dpkg-query" << EOF
#!/usr/bin/env bash
[[ -e "$work/missing" ]] && exit 1
echo "install ok installed"
EOF
cat > "$fake/id" << 'EOF'
#!/usr/bin/env bash
echo 0
EOF
chmod +x "$fake/dpkg-query" "$fake/id"
export PATH="$fake:$PATH"

# The README's install block, run as it stands (as root: no sudo).
block=$(awk '/^## Installing/ { on = 1; next } on && /^    / { print substr($0, 5); seen = 1; next }
             on && seen { exit }' "$source_dir/README.md")
[[ -n "$block" ]] || fail "no install block in README.md"
grep -q sudo <<< "$block" && fail "the install block needs sudo, which a root-only Debian lacks"
(cd "$work" && mkdir -p tree && cd tree && bash -euo pipefail -c "$block") ||
  fail "the install block fails"
release=$(grep -o -- '-B [^ ]*' "$work/calls" | head -1 | cut -c4-)

# scripts/test afterwards: a build folder of its own, the tests built whatever its cache holds
# (asked to leave them out, too), and no run without tests. As a new user runs it, without the
# build folder a run of the suite may have been given.
: > "$work/calls"
env -u VARNEL_BUILD_DIR "$source_dir/scripts/test" -DVARNEL_TESTS=OFF > /dev/null ||
  fail "scripts/test fails"
configure=$(grep '^cmake -S' "$work/calls")
[[ "$configure" == *"-B build "* ]] || fail "scripts/test builds elsewhere than build/: $configure"
[[ "$release" != build ]] || fail "the install block builds in scripts/test's folder build/"
[[ "$configure" == *"-DVARNEL_TESTS=ON" ]] ||
  fail "scripts/test does not end its configuration with -DVARNEL_TESTS=ON: $configure"
grep -q -- '^ctest .*--no-tests=error' "$work/calls" || fail "scripts/test's ctest passes no tests"

# deps.sh as root: only what is named and what it depends on.
: > "$work/calls"
touch "$work/missing"
"$source_dir/scripts/deps.sh" > /dev/null
grep -q -- '^apt-get install -y --no-install-recommends ' "$work/calls" ||
  fail "deps.sh installs recommended packages: $(grep install "$work/calls")"
grep -q -- ' libarchive-dev' "$work/calls" || fail "deps.sh does not install libarchive-dev"

# What --no-tests=error gives where nothing was built: a failure, not "No tests were found".
PATH=${PATH#"$fake:"}
mkdir "$work/empty"
if ctest --test-dir "$work/empty" --no-tests=error > /dev/null 2>&1; then
  fail "ctest --no-tests=error passes a folder without tests"
fi
echo "set-up scripts checked"
