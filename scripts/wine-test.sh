#!/bin/sh
# Runs one test program under Wine for ctest. Programs a test starts (Wine's desktop, device and helper
# processes among them) inherit its output and can outlive it by minutes while other tests keep Wine busy;
# a pipe they hold keeps ctest waiting until its timeout. So the test writes to a file, and only this
# script holds ctest's pipe.
log=$(mktemp "${TMPDIR:-/tmp}/kestrune-test.XXXXXX") || exit 125
/usr/lib/wine/wine64 "$@" >"$log" 2>&1
rc=$?
cat "$log"
rm -f "$log"
exit $rc
