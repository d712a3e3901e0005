# shellcheck shell=bash
# phase NAME COMMAND...: runs the command and says how long it took, in wall time
# and in CPU time (user + system) of the processes it ran, so that a slow run
# shows where its time went. Sourced by tools/test.sh and tools/fuzz.sh.

children_cpu_ticks() {
  # Fields 16 and 17 of /proc/PID/stat: CPU time of the waited-for children.
  local -a stat
  read -ra stat <"/proc/$$/stat"
  echo $((stat[15] + stat[16]))
}

phase() {
  local name=$1 start ticks status=0
  shift
  start=$(date +%s.%N)
  ticks=$(children_cpu_ticks)
  "$@" || status=$?
  awk -v name="$name" -v start="$start" -v end="$(date +%s.%N)" \
    -v cpu="$(($(children_cpu_ticks) - ticks))" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "phase %s: %.0f s wall, %.0f s CPU\n", name, end - start, cpu / hz }'
  return $status
}
