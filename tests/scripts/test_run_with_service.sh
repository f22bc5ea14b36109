#!/usr/bin/env bash
# run-with-service.sh around a stand-in program, in a network of its own: a taken port is said in
# one line and the program runs anyway; a host that is not local starts no service; stopping
# the script stops the program and the service with it.
private_network=1
source "$(dirname "$0")/../e2e/xsession.sh"
wrapper="$(dirname "$0")/../../scripts/run-with-service.sh"
port=48103
host="127.0.0.1:$port"

# A stand-in program: notes that it ran, then ends with the given status or waits to be stopped.
program="$work/program"
cat >"$program" <<'SCRIPT'
#!/bin/sh
echo "ran $$" >>"$(dirname "$0")/ran"
[ "$1" = wait ] && exec sleep 60
exit "$1"
SCRIPT
chmod +x "$program"
answers() {
    python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=5)' \
        "http://$host/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst" 2>/dev/null
}

# The port taken by another listener.
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); print("up", flush=True)
time.sleep(60)' "$port" >"$work/taker" &
taker=$!
x_pids+=("$taker")
for _ in $(seq 100); do [ -s "$work/taker" ] && break; sleep 0.05; done
status=0
"$wrapper" "$host" "$work/busy" "$program" 3 >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 3 ] || fail "the program's status 3 came back as $status"
[ "$(grep -c ran "$work/ran")" -eq 1 ] || fail "the program did not run once"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line: $(cat "$work/err")"
grep -q "127.0.0.1:$port: Address already in use" "$work/err" || fail "does not name the port: $(cat "$work/err")"
grep -q "starts without it" "$work/err" || fail "does not say the tool starts: $(cat "$work/err")"
stop_pid "$taker"

# A host that is not local: the program alone.
rm -f "$work/ran"
"$wrapper" kalvenmoor.example "$work/remote" "$program" 0 >"$work/out" 2>&1 || fail "$(cat "$work/out")"
[ -s "$work/ran" ] || fail "the program did not run for a remote host"
[ ! -e "$work/remote" ] || fail "a service was set up for a remote host"

# Stopped while the program runs: the program and the service end too.
rm -f "$work/ran"
"$wrapper" "$host" "$work/local" "$program" wait >"$work/out" 2>&1 &
wrapper_pid=$!
x_pids+=("$wrapper_pid")
for _ in $(seq 100); do [ -s "$work/ran" ] && answers && break; sleep 0.05; done
answers || fail "the service does not answer while the program runs: $(cat "$work/out")"
program_pid=$(sed -n 's/^ran //p' "$work/ran")
stop_pid "$wrapper_pid"
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$program_pid" 2>/dev/null; then fail "the program outlived the script"; fi
for _ in $(seq 100); do answers || break; sleep 0.05; done
if answers; then fail "the service outlived the script"; fi
echo "run-with-service.sh: all cases passed"
