#!/usr/bin/env python3
"""Shortens a failing reproduction of the writers' property: takes lines out while its replay
still finds the same kind of fault, and writes what is left to FILE.short.

    tools/reduce_writers_reproduction.py build/tests/core_tests FILE [KIND]

FILE holds a failure as the property prints it (its seed, peer ids and actions); KIND is a fault
name such as "scrambled", by default the first one the whole reproduction finds.
"""
import os
import re
import subprocess
import sys
import tempfile


def replay(binary, lines):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("\n".join(lines) + "\n")
    try:
        out = subprocess.run(
            [binary, "--gtest_also_run_disabled_tests",
             "--gtest_filter=SessionWritersProperty.DISABLED_ReplayOfAReproduction"],
            env=dict(os.environ, PENLOFT_WRITERS_REPLAY=f.name),
            capture_output=True, text=True, timeout=120).stdout
    finally:
        os.unlink(f.name)
    return re.findall(r"^fault: (.+)$", out, re.M), out


def main():
    binary, path = sys.argv[1], sys.argv[2]
    text = [line.strip() for line in open(path)]
    seed = next(re.search(r"seed \d+", line).group(0) for line in text if re.search(r"seed \d+", line))
    header = [seed] + [line for line in text if re.fullmatch(r"[A-Z] has peer id \d+", line)]
    body = [line for line in text
            if line not in header and re.match(r"[A-Z] |all sync", line) and "has peer id" not in line]
    kinds, _ = replay(binary, header + body)
    kind = sys.argv[3] if len(sys.argv) > 3 else (kinds[0] if kinds else None)
    if kind not in kinds:
        sys.exit(f"the replay does not find {kind!r} (it finds {kinds})")
    chunk = max(1, len(body) // 2)
    while True:
        changed = False
        i = 0
        while i < len(body):
            trial = body[:i] + body[i + chunk:]
            if kind in replay(binary, header + trial)[0]:
                body, changed = trial, True
            else:
                i += chunk
        if chunk == 1 and not changed:
            break
        chunk = max(1, chunk // 2)
    _, out = replay(binary, header + body)
    with open(path + ".short", "w") as f:
        f.write("\n".join(header + body) + "\n")
    print(out[out.find("fault:"):].split("\n[")[0] if "fault:" in out else out)


if __name__ == "__main__":
    main()
