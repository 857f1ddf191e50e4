#!/usr/bin/env bash
# Idle resident memory of the real program with its control panel loaded, on a private Xvfb.
# Usage: bench/idle_memory.sh [path/to/velmora]   (default build/velmora). Target: at most 38 MB.
# Prints the figure, the biggest mappings, and exits 1 when the target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/velmora}
target_kb=$((38 * 1024))
if [ ! -x "$program" ]; then
  echo "no program at $program: build it first" >&2
  exit 2
fi

work=$(mktemp -d); chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Another session may take the same free-looking display at the same moment: then our Xvfb exits
# and we must not measure against the other one's server. Try the next number.
display=
for n in $(seq 200 299); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  deadline=$((SECONDS + 10))
  until DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; do
    kill -0 "$xvfb" 2>/dev/null && [ $SECONDS -lt $deadline ] || break
    sleep 0.05
  done
  if kill -0 "$xvfb" 2>/dev/null && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
    pids+=("$xvfb"); display=":$n"; break
  fi
  kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true
done
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=$display
xrandr >/dev/null 2>&1 || true

# A fresh user: no stored settings, first launch already done so the panel rests collapsed.
mkdir -p "$work/config/velmora" "$work/runtime"; chmod 700 "$work/runtime"
printf '[General]\nonboarded=true\n' > "$work/config/velmora/velmora.conf"
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$program" >"$work/log" 2>&1 &
app=$!
pids+=("$app")

# The panel is loaded once its window is on screen.
deadline=$((SECONDS + 20))
until xdotool search --name '^Velmora controls$' >/dev/null 2>&1; do
  kill -0 "$app" 2>/dev/null || { echo "the program exited:" >&2; cat "$work/log" >&2; exit 2; }
  [ $SECONDS -lt $deadline ] || { echo "no control panel window after 20 s" >&2; exit 2; }
  sleep 0.1
done

# Idle: sample until two readings a second apart agree within 64 kB (or 15 s pass).
rss() {
  awk '/^VmRSS:/{print $2}' "/proc/$app/status" 2>/dev/null && return
  echo "the program exited while idle:" >&2; cat "$work/log" >&2; exit 2
}
last=$(rss); deadline=$((SECONDS + 15))
while :; do
  sleep 1
  now=$(rss)
  if [ $((now > last ? now - last : last - now)) -le 64 ] || [ $SECONDS -ge $deadline ]; then break; fi
  last=$now
done

awk -v kb="$now" -v t="$target_kb" 'BEGIN{printf "idle RSS: %d kB (%.1f MB); target %d kB\n", kb, kb / 1024, t}'
grep -E '^(RssAnon|RssFile|RssShmem):' "/proc/$app/status"
echo "largest mappings (kB):"
awk '/^[0-9a-f]+-[0-9a-f]+ /{name=$6} /^Rss:/{rss[name]+=$2} END{for (n in rss) printf "%7d %s\n", rss[n], (n == "" ? "[anonymous]" : n)}' \
  "/proc/$app/smaps" | sort -rn | head -12
[ "$now" -le "$target_kb" ]
