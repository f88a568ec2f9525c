#!/usr/bin/env bash
# The grid document parser under libFuzzer for the given number of seconds
# (default 60); see run-fuzz.sh.
exec bash "$(dirname "$0")/run-fuzz.sh" grid "${1:-60}"
