# What the X11 tests share, sourced after the test has set `x11_name` (its name in failure
# lines), `x11_seconds` (how long it may take) and `x11_subject` (what the launched program is
# called in failure lines): a work folder removed at the end with the program stopped, `fail`,
# and `wait_for`, which polls until the program's report has a line matching a pattern.
# PENLOFT_TEST_SLOWDOWN multiplies the time limits (a ThreadSanitizer build sets it); `slowdown`
# holds it for the test's own waits.
slowdown=${PENLOFT_TEST_SLOWDOWN:-1}
deadline=$((SECONDS + x11_seconds * slowdown))
work=$(mktemp -d)
report=$work/report
pid=
finish() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "$x11_name: $1" >&2
  [ -f "$report" ] && sed 's/^/  report: /' "$report" >&2
  [ -s "$work/stderr" ] && sed "s/^/  $x11_subject: /" "$work/stderr" >&2
  exit 1
}

wait_for() {
  until [ -f "$report" ] && grep -q -- "$1" "$report"; do
    kill -0 "$pid" 2>/dev/null || fail "the $x11_subject ended while waiting for '$1'"
    ((SECONDS < deadline)) || fail "timed out waiting for '$1'"
    sleep 0.05
  done
}
