#!/usr/bin/env bash
# ThreadSanitizer's reports of every process of the server tests (the test binary and the servers
# and commands it starts) go to files in one folder.
# Usage: tsan_reports.sh clear DIR  (before the tests)  |  tsan_reports.sh check DIR  (after them)
set -euo pipefail
dir=$2
case "$1" in
  clear) rm -rf "$dir" && mkdir -p "$dir" ;;
  check)
    shopt -s nullglob
    reports=("$dir"/report.*)
    if [ "${#reports[@]}" -gt 0 ]; then
      cat "${reports[@]}"
      echo "ThreadSanitizer: ${#reports[@]} process(es) reported, see above" >&2
      exit 1
    fi
    echo "ThreadSanitizer: no reports" ;;
  *) echo "usage: $0 clear|check DIR" >&2; exit 2 ;;
esac
