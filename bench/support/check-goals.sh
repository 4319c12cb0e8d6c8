#!/usr/bin/env bash
# Runs a benchmark program (its path and arguments) as its quick check and passes only when it ends with 0
# and every figure it prints against a goal says whether the goal was met: each line that names a goal
# (but a heading, which ends in ":") ends in "met" or "missed", and there is at least one.
set -uo pipefail
output=$("$@")
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "check-goals: the benchmark ended with $status" >&2
  exit 1
fi
verdicts=$(printf '%s\n' "$output" | grep -cE ' (met|missed)$')
unsaid=$(printf '%s\n' "$output" | grep -E 'goal' | grep -vE ' (met|missed)$' | grep -vE ':$')
if [ "$verdicts" -eq 0 ]; then
  echo "check-goals: no figure is set against its goal" >&2
  exit 1
fi
if [ -n "$unsaid" ]; then
  printf 'check-goals: lines with a goal but no verdict:\n%s\n' "$unsaid" >&2
  exit 1
fi
