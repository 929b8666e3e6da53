#!/usr/bin/env bash
# The reliability report in one command: the fault matrix (faults injected and survived), the
# soak runs (commands, leaks, memory and window-system figures: random commands, then as many
# again in cycles of the dialog's answers, the boxes and a device that comes and goes), the
# attacks on the programs' files through links, read-only and damaged files (before and now,
# scripts/file-attacks.sh), the live stream and the device library's files under attack (idle
# players, a connect-and-close flood, the log's growth, an output folder's growth) and every
# fuzz target over its seed corpus (executions, crashes, inputs tried per parser). Uses built
# trees (scripts/build.sh); BUILD_ROOT picks them as there.
#
# usage: scripts/reliability-report.sh [soak commands] [fuzz seconds per target]
#        (defaults 2000 and 60)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_ROOT:-$root/build}
commands=${1:-2000}
fuzz_seconds=${2:-60}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0

matrix="$build/win32/bin/test_fault_matrix.exe"
soak="$build/win32/bin/test_soak.exe"
attacks="$build/win32/bin/bench_live_stream.exe"
for program in "$matrix" "$soak" "$attacks"; do
  [ -f "$program" ] || { echo "report: $program is not built; run scripts/build.sh" >&2; exit 2; }
done

source "$root/scripts/wine-session.sh"
wine_session_start "$build/win32"
(cd "$build/win32/bin" && wine "$matrix" </dev/null >"$logs/matrix.txt" 2>&1) || status=1
(cd "$build/win32/bin" && VP_SOAK_COMMANDS=$commands wine "$soak" </dev/null \
  >"$logs/soak.txt" 2>&1) || status=1
bash "$root/scripts/file-attacks.sh" "$build/win32" >"$logs/files.txt" 2>&1 || status=1
(cd "$build/win32/bin" && wine "$attacks" </dev/null >"$logs/attacks.txt" 2>&1) || status=1
wine_session_stop

fuzz_lines=()
for fuzzer in "$build"/native/fuzz/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  if cmake -DFUZZER="$fuzzer" -DSEEDS="$root/fuzz/corpus/$name" \
      -DWORK="$build/native/fuzz/work/$name" -DSECONDS="$fuzz_seconds" \
      -P "$root/fuzz/run_fuzz.cmake" >"$logs/$name.txt" 2>&1; then
    crashes=0
  else
    crashes=1
    status=1
  fi
  runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$logs/$name.txt" | grep -o '[0-9]*$')
  added=$(grep -o 'new_units_added: *[0-9]*' "$logs/$name.txt" | grep -o '[0-9]*$')
  seeds=$(find "$root/fuzz/corpus/$name" -type f 2>/dev/null | wc -l)
  fuzz_lines+=("  $name: ${runs:-0} inputs tried (from $seeds seeds, ${added:-0} new paths), $crashes crashes")
done

echo "Reliability report"
echo "Fault matrix:"
grep -h '^fault matrix:' "$logs/matrix.txt" | sed 's/^/  /'
grep -h 'calls in the normal run' "$logs/matrix.txt" | sed 's/^/  /'
grep -h '^\[  FAILED  \]' "$logs/matrix.txt" | sed 's/^/  /'
echo "Soak:"
grep -h '^soak' "$logs/soak.txt" | sed 's/^/  /'
grep -h '^\[  FAILED  \]' "$logs/soak.txt" | sed 's/^/  /'
echo "Links, read-only files and damaged preferences:"
cat "$logs/files.txt"
echo "Live stream and growth (idle players, flood, log growth, folder growth):"
grep -hE '^(stream|log|folder): ' "$logs/attacks.txt" | sed 's/^/  /'
if grep -qE 'MISSED|NOT within' "$logs/attacks.txt" ||
    ! grep -q '^folder: ' "$logs/attacks.txt"; then
  status=1
fi
echo "Fuzzing ($fuzz_seconds s per target):"
if [ ${#fuzz_lines[@]} -eq 0 ]; then
  echo "  no fuzz targets built in $build/native/fuzz"
  status=1
else
  printf '%s\n' "${fuzz_lines[@]}"
fi
[ "$status" -eq 0 ] && echo "Result: no failure found" || echo "Result: FAILURES (see above)"
exit "$status"
