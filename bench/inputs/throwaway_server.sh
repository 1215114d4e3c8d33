# A throwaway PostgreSQL server for the library benchmarks, sourced: in a
# temporary folder, listening only on a Unix socket in that folder, run as
# postgres when the benchmark runs as root (the server refuses root).
#
# Sets `bin` (the server's programs), `server` (its folder and socket) and
# `as` (how to run the server's programs). Call `start_throwaway_server
# PREFIX [SETTING...]` (each SETTING a `name=value` of the server) once, and
# `stop_throwaway_server` from the caller's exit trap.

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x $bin/pg_ctl ]] || { echo "no PostgreSQL server programs (install postgresql)" >&2; exit 2; }

start_throwaway_server() {  # PREFIX [SETTING...]
  local prefix=$1; shift
  server=$(mktemp -d "/tmp/$prefix-XXXXXX")
  as=()
  if [[ $(id -u) == 0 ]]; then
    chown postgres: "$server"
    as=(runuser -u postgres --)
  fi
  local settings="-c listen_addresses='' -c unix_socket_directories='$server' -c shared_buffers=1GB -c max_wal_size=8GB"
  for setting in "$@"; do settings+=" -c $setting"; done
  "${as[@]}" "$bin/initdb" -D "$server/data" -A trust -U bench -E UTF8 --locale=C.UTF-8 >/dev/null
  "${as[@]}" "$bin/pg_ctl" -D "$server/data" -l "$server/data/log" -w -o "$settings" start >/dev/null
}

stop_throwaway_server() {
  [[ -n ${server:-} ]] || return 0
  "${as[@]}" "$bin/pg_ctl" -D "$server/data" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$server"
}

# CPU seconds of the server so far: the postmaster, its live children and
# the children it has reaped.
server_cpu() {
  local pm tck
  pm=$(head -1 "$server/data/postmaster.pid")
  tck=$(getconf CLK_TCK)
  { awk '{print $14 + $15 + $16 + $17}' "/proc/$pm/stat"
    for c in $(cat /proc/"$pm"/task/*/children); do awk '{print $14 + $15}' "/proc/$c/stat" 2>/dev/null || true; done
  } | awk -v t="$tck" '{s += $1} END {printf "%.2f\n", s / t}'
}
