#!/usr/bin/env bash
# Benchmarks kftpd against peer FTP servers (vsftpd, pure-ftpd, proftpd) on loopback and
# writes the results as Markdown. Needs root: installs what is missing (idempotent),
# creates the system user kestobench for the peers, starts every server on its own high
# port, measures them interleaved, stops them again. See bench/README.md.
#
#   bench/run_bench.sh                 full run, results into docs/performance.md
#   BENCH_QUICK=1 bench/run_bench.sh   small sizes (well under 2 minutes once built),
#                                      results into $BENCH_DIR/performance-quick.md
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

# --- Sizes and places (every one overridable) ----------------------------------------
quick=${BENCH_QUICK:-0}
if [ "$quick" = 1 ]; then
    d_big=128 d_files=10000 d_login=1 d_fetches=5 d_reps=3
else
    d_big=1024 d_files=10000 d_login=5 d_fetches=20 d_reps=7
fi
BIG_MB=${BENCH_BIG_MB:-$d_big}               # RETR/STOR file, MiB
LIST_FILES=${BENCH_LIST_FILES:-$d_files}     # files in the listed folder
LOGIN_SECONDS=${BENCH_LOGIN_SECONDS:-$d_login}
CLIENTS=${BENCH_CLIENTS:-32}                 # concurrent clients of the fetch test
FETCHES=${BENCH_FETCHES:-$d_fetches}         # fetches per client
SMALL_KB=${BENCH_SMALL_KB:-1024}             # file of the fetch test, KiB
REPS=${BENCH_REPS:-$d_reps}
WORK=${BENCH_DIR:-/var/tmp/kesto-bench}
BUILD=${BENCH_BUILD:-$WORK/build}
BUILD_TYPE=${BENCH_BUILD_TYPE:-RelWithDebInfo}
PEERS=${BENCH_PEERS:-vsftpd pure-ftpd proftpd}
PORT_BASE=${BENCH_PORT_BASE:-23100}
if [ "$quick" = 1 ]; then d_out=$WORK/performance-quick.md; else d_out=$root/docs/performance.md; fi
OUT=${BENCH_OUT:-$d_out}
BENCH_USER=kestobench
BENCH_PASS=${BENCH_PASSWORD:-bench}
# SHA-512 crypt (/etc/login.defs' ENCRYPT_METHOD) rather than the yescrypt that Debian
# 12's PAM stack picks: yescrypt is memory-hard on purpose (about 70 ms and ~10 MiB per
# check here), which would make the peers' login rate and memory measure the hash.
HASH=${BENCH_PASSWORD_HASH:-SHA512}
PEER_DIR=$here/.peers                        # unpacked peer packages (git-ignored)
DATA=$WORK/data
RUN=$WORK/run
STAGE=$WORK/stage

log() { printf '[bench %s] %s\n' "$(date +%T)" "$*" >&2; }
die() { log "error: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || die "run as root (installs packages, creates the user $BENCH_USER)"
case "$BIG_MB$LIST_FILES$LOGIN_SECONDS$CLIENTS$FETCHES$SMALL_KB$REPS" in
    *[!0-9]*) die "the BENCH_ sizes are whole numbers" ;;
esac

# --- Packages -------------------------------------------------------------------------
# vsftpd is installed; pure-ftpd and proftpd conflict with it (and with each other), so
# they are only unpacked into bench/.peers/ and run from there. Their shared libraries
# do not conflict and are installed normally.
packages=(build-essential cmake ninja-build curl python3 vsftpd
          libsodium23 libcap2 libcrypt1 libpam0g libssl3
          libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libidn2-0 libacl1)
policy=/usr/sbin/policy-rc.d
policy_saved=""
policy_ours=0
restore_policy() {
    if [ -n "$policy_saved" ]; then
        cat "$policy_saved" >"$policy" && rm -f "$policy_saved"
        policy_saved=""
    elif [ "$policy_ours" = 1 ]; then
        rm -f "$policy"
        policy_ours=0
    fi
}

install_packages() {
    local missing=() p
    for p in "${packages[@]}"; do
        [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing ${missing[*]}"
    # No service may start (vsftpd's would listen on port 21): a policy that forbids it.
    if [ -e "$policy" ]; then
        if ! grep -qx 'exit 101' "$policy"; then
            policy_saved=$(mktemp)
            cat "$policy" >"$policy_saved"
            printf '#!/bin/sh\nexit 101\n' >"$policy"
        fi
    else
        printf '#!/bin/sh\nexit 101\n' >"$policy"
        chmod 755 "$policy"
        policy_ours=1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
    restore_policy
}

unpack_peer() {  # package, binary inside it
    local pkg=$1 bin=$2 dir=$PEER_DIR/$1
    [ -x "$dir/$bin" ] && return 0
    log "unpacking $pkg into $dir"
    rm -rf "$dir" && mkdir -p "$dir"
    local deb="" attempt
    for attempt in 1 2; do
        (cd "$PEER_DIR" && rm -f "${pkg}"_*.deb && apt-get download -q "$pkg" 2>&1 | grep -v '^W: ' >&2 || true)
        deb=$(ls "$PEER_DIR/${pkg}"_*.deb 2>/dev/null | head -n 1)
        [ -n "$deb" ] && break
        # Package lists missing or stale (everything else was installed already): once more.
        [ "$attempt" = 1 ] && apt-get update -q >&2
    done
    [ -n "$deb" ] || return 1
    dpkg-deb -x "$deb" "$dir"
    dpkg-deb -f "$deb" Version >"$dir/VERSION"
    rm -f "$deb"
    [ -x "$dir/$bin" ]
}

# --- Set-up ---------------------------------------------------------------------------
install_packages
mkdir -p "$PEER_DIR" "$WORK" "$RUN"
port21=$(ss -Htln 'sport = :21' | wc -l)
[ "$port21" -eq 0 ] || log "warning: something listens on port 21 (not started by this script)"

# The account of the PAM/shadow-based peers: a login shell (vsftpd's PAM stack checks
# /etc/shells), home = the data folder, not listed in /etc/ftpusers.
if ! id "$BENCH_USER" >/dev/null 2>&1; then
    useradd --home-dir "$DATA" --no-create-home --shell /bin/bash "$BENCH_USER"
fi
usermod --home "$DATA" --shell /bin/bash "$BENCH_USER" >/dev/null 2>&1 || true
echo "$BENCH_USER:$BENCH_PASS" | chpasswd -c "$HASH"

log "building kftpd, ftp_load and engine_bench ($BUILD_TYPE) in $BUILD"
cmake -S "$root" -B "$BUILD" -G Ninja -DKESTO_BUILD_TESTS=OFF -DKESTO_BUILD_GUI=OFF \
    -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
# The install set without the manager: the server and the catalogues it installs beside it.
cmake --build "$BUILD" --target kftpd kesto_catalogues ftp_load engine_bench >/dev/null
cmake --install "$BUILD" --prefix "$STAGE" >/dev/null
LOAD=$BUILD/bench/ftp_load

# Data: one big file, one small file, a folder of many files, an upload folder.
mkdir -p "$DATA/MANY" "$DATA/UPLOAD"
big_bytes=$((BIG_MB * 1024 * 1024))
gib=$(awk -v b="$big_bytes" 'BEGIN{print b/1073741824}')
small_bytes=$((SMALL_KB * 1024))
make_file() {  # path, bytes: real data, not a sparse hole
    if [ "$(stat -c %s "$1" 2>/dev/null || echo -1)" != "$2" ]; then
        log "writing $1 ($2 bytes)"
        head -c "$2" /dev/urandom >"$1.tmp" && mv "$1.tmp" "$1"
    fi
}
BIG=BIG$BIG_MB.BIN  # one file per size, so that quick and full runs keep theirs
make_file "$DATA/$BIG" "$big_bytes"
make_file "$DATA/SMALL.BIN" "$small_bytes"
if [ "$(find "$DATA/MANY" -maxdepth 1 -type f | wc -l)" != "$LIST_FILES" ]; then
    log "creating $LIST_FILES files in $DATA/MANY"
    find "$DATA/MANY" -mindepth 1 -delete
    (cd "$DATA/MANY" && seq -f 'F%05g.TXT' 1 "$LIST_FILES" | xargs touch)
fi
rm -f "$DATA"/UPLOAD/*
chown -R "$BENCH_USER:" "$DATA"
chmod 755 "$DATA" "$DATA/MANY"
chmod 777 "$DATA/UPLOAD"
chmod 644 "$DATA/$BIG" "$DATA/SMALL.BIN"

# --- Servers --------------------------------------------------------------------------
declare -A NAME PORT PID VERSION
SERVERS=()
next_port=$PORT_BASE
take_port() {  # key: PORT[key] = the next port that no socket uses (not in a subshell)
    while [ -n "$(ss -Htan "( sport = :$next_port or dport = :$next_port )")" ]; do
        next_port=$((next_port + 1))
    done
    PORT[$1]=$next_port
    next_port=$((next_port + 1))
}
fill() {  # template, output, then KEY=VALUE pairs replacing @KEY@
    local template=$1 out=$2 kv script=()
    shift 2
    for kv in "$@"; do script+=(-e "s|@${kv%%=*}@|${kv#*=}|g"); done
    sed "${script[@]}" "$template" >"$out"
}
stop_servers() {
    local key pid
    for key in "${!PID[@]}"; do
        pid=${PID[$key]}
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
        unset "PID[$key]"
    done
}
cleanup() { stop_servers; restore_policy; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits until a login works (bounded: 10 s); false with the server's last words.
wait_ready() {  # key
    local key=$1
    for _ in $(seq 100); do
        if ! kill -0 "${PID[$key]}" 2>/dev/null; then
            log "${NAME[$key]} exited at start: $(tail -n 3 "$RUN/$key.err" 2>/dev/null)"
            return 1
        fi
        if "$LOAD" login "${PORT[$key]}" "$BENCH_USER" "$BENCH_PASS" 0.05 >/dev/null 2>&1; then
            # Still there a moment later: the answer did not come from another server.
            sleep 0.3
            kill -0 "${PID[$key]}" 2>/dev/null && return 0
            log "${NAME[$key]} exited at start: $(tail -n 3 "$RUN/$key.err" 2>/dev/null)"
            return 1
        fi
        sleep 0.1
    done
    log "${NAME[$key]} did not accept a login within 10 s"
    return 1
}
# Every server runs under `ftp_load serve`, its child subreaper, so that the CPU time of
# session processes orphaned by their parent stays in the tree that is measured.
add_server() {  # key, name, then the command (run in the background, its launcher's PID kept)
    local key=$1 name=$2
    shift 2
    NAME[$key]=$name
    "$LOAD" serve "$@" </dev/null >"$RUN/$key.out" 2>"$RUN/$key.err" &
    PID[$key]=$!
    if wait_ready "$key"; then
        SERVERS+=("$key")
        log "started ${NAME[$key]} (pid ${PID[$key]}) on port ${PORT[$key]}"
    else
        kill -TERM "${PID[$key]}" 2>/dev/null || true
        wait "${PID[$key]}" 2>/dev/null || true
        unset "PID[$key]"
        SKIPPED+=("$name")
    fi
}
SKIPPED=()
pasv_base=24000

for peer in $PEERS; do
    key=${peer//-/}
    take_port "$key"
    port=${PORT[$key]}
    pmin=$pasv_base pmax=$((pasv_base + 999))
    pasv_base=$((pasv_base + 1000))
    case $peer in
        vsftpd)
            VERSION[vsftpd]=$(dpkg-query -W -f='${Version}' vsftpd)
            mkdir -p "$RUN/vsftpd-empty" && chmod 755 "$RUN/vsftpd-empty"
            fill "$here/peers/vsftpd.conf.in" "$RUN/vsftpd.conf" PORT="$port" RUN="$RUN" \
                PASV_MIN="$pmin" PASV_MAX="$pmax"
            add_server vsftpd vsftpd /usr/sbin/vsftpd "$RUN/vsftpd.conf"
            ;;
        pure-ftpd)
            if unpack_peer pure-ftpd usr/sbin/pure-ftpd; then
                VERSION[pureftpd]=$(cat "$PEER_DIR/pure-ftpd/VERSION")
                fill "$here/peers/pure-ftpd.args.in" "$RUN/pure-ftpd.args" PORT="$port" \
                    PASV_MIN="$pmin" PASV_MAX="$pmax"
                mapfile -t args < <(grep -v '^#' "$RUN/pure-ftpd.args" | grep .)
                add_server pureftpd pure-ftpd "$PEER_DIR/pure-ftpd/usr/sbin/pure-ftpd" "${args[@]}"
            else
                SKIPPED+=("pure-ftpd (package could not be unpacked)")
            fi
            ;;
        proftpd)
            if unpack_peer proftpd-core usr/sbin/proftpd; then
                VERSION[proftpd]=$(cat "$PEER_DIR/proftpd-core/VERSION")
                fill "$here/peers/proftpd.conf.in" "$RUN/proftpd.conf" PORT="$port" RUN="$RUN" \
                    PASV_MIN="$pmin" PASV_MAX="$pmax"
                add_server proftpd proftpd "$PEER_DIR/proftpd-core/usr/sbin/proftpd" -n -q \
                    -c "$RUN/proftpd.conf"
            else
                SKIPPED+=("proftpd (package could not be unpacked)")
            fi
            ;;
        *) die "unknown peer $peer" ;;
    esac
done

# kftpd twice, each from a program folder of its own (a copy of the binary: the program
# folder is where the executable really is), with LOG_LEVEL FATAL and INFORMATIONAL.
for level in FATAL INFORMATIONAL; do
    key=kftpd_$level
    folder=$WORK/kftpd-$level
    rm -rf "$folder" && mkdir -p "$folder/cfg"
    cp "$STAGE/kftpd" "$folder/kftpd"
    # A server of an interrupted run may still serve this program folder: stop it.
    "$folder/kftpd" -s >/dev/null 2>&1 || true
    take_port "$key"
    VERSION[$key]=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
    rm -f "$RUN"/kftpd-"$level".log "$RUN"/KFTPD-"$level".LOG
    fill "$here/peers/kftpd.ini.in" "$RUN/kftpd-$level.ini" PORT="${PORT[$key]}" \
        LOG_LEVEL="$level" LOG_FILE="$RUN/kftpd-$level.log"
    fill "$here/peers/kftpd-accounts.ini.in" "$folder/cfg/KestoFTP.ini" \
        SECTION="USER${BENCH_USER^^}" USER="$BENCH_USER" PASS="$BENCH_PASS" DATA="$DATA"
    sed -i 's/$/\r/' "$RUN/kftpd-$level.ini" "$folder/cfg/KestoFTP.ini"
    add_server "$key" "kftpd $level" "$folder/kftpd" "$RUN/kftpd-$level.ini"
done
[ -n "${PID[vsftpd]:-}" ] || die "vsftpd did not start; see $RUN/vsftpd.err"

# --- Measurements -----------------------------------------------------------------------
declare -A VALUES FAILS EXTRA
WARMUP=0
record() { [ "$WARMUP" = 1 ] || VALUES["$1|$2"]+="$3 "; }
fail() { FAILS["$1|$2"]=$((${FAILS["$1|$2"]:-0} + 1)); log "$1 on ${NAME[$2]} failed: $3"; }
url() { echo "ftp://$BENCH_USER:$BENCH_PASS@127.0.0.1:${PORT[$1]}/$2"; }
CURL=(curl -s -S --disable-epsv --max-time 600)

# 1. RETR of the big file with curl into /dev/null: MB/s over the transfer itself
#    (time_total - time_pretransfer: from the RETR command to the 226 reply).
m_retr() {
    local r
    r=$("${CURL[@]}" -o /dev/null -w '%{size_download} %{time_pretransfer} %{time_total}' \
        "$(url "$1" "$BIG")") || { fail retr "$1" "curl"; return; }
    set -- "$1" $r
    [ "$2" = "$big_bytes" ] || { fail retr "$1" "$2 bytes"; return; }
    record retr "$1" "$(awk -v b="$2" -v p="$3" -v t="$4" 'BEGIN{printf "%.1f", b/1e6/(t-p)}')"
    UNITS=$gib
}
# 1b. The same RETR with ftp_load, which reads 1 MiB at a time: the server without
#     curl's 100 KiB reads and writes to /dev/null.
m_retr_raw() {
    local r
    r=$("$LOAD" fetch "${PORT[$1]}" "$BENCH_USER" "$BENCH_PASS" "$BIG" 1 1) ||
        { fail retr_raw "$1" "$r"; return; }
    [[ $r == *" bytes=$big_bytes "* ]] || { fail retr_raw "$1" "$r"; return; }
    record retr_raw "$1" "$(sed 's/.* mbps=\([0-9.]*\).*/\1/' <<<"$r")"
    UNITS=$gib
}
# 7. The physical limit, measured in the rounds of 1b just before each server: a bare
#    sendfile of the same file over loopback to a reader that discards it 1 MiB at a time.
m_bare() {
    local r
    r=$("$LOAD" bare "$DATA/$BIG") || { log "bare sendfile failed: $r"; return; }
    VALUES["bare"]+="$(sed 's/.* mbps=\([0-9.]*\).*/\1/' <<<"$r") "
}
# 2. STOR of the big file with curl; the uploaded file is checked, removed and the page
#    cache written back (sync) outside the timing.
m_stor() {
    local r name="UP_${1^^}.BIN"
    r=$("${CURL[@]}" -T "$DATA/$BIG" -w '%{size_upload} %{time_pretransfer} %{time_total}' \
        "$(url "$1" "UPLOAD/$name")") || { fail stor "$1" "curl"; rm -f "$DATA/UPLOAD/$name"; return; }
    set -- "$1" $r
    local stored
    stored=$(stat -c %s "$DATA/UPLOAD/$name" 2>/dev/null || echo 0)
    rm -f "$DATA/UPLOAD/$name"
    sync
    sleep 0.5  # the file system's discard of freed blocks, before the next server writes
    [ "$2" = "$big_bytes" ] && [ "$stored" = "$big_bytes" ] || { fail stor "$1" "$2/$stored bytes"; return; }
    record stor "$1" "$(awk -v b="$2" -v p="$3" -v t="$4" 'BEGIN{printf "%.1f", b/1e6/(t-p)}')"
    UNITS=$gib
}
# 3. LIST of the folder of many files: seconds from the LIST command to the 226 reply,
#    and the number of lines received.
m_list() {
    local r lines
    r=$("${CURL[@]}" -o "$RUN/list.txt" -w '%{time_pretransfer} %{time_total}' \
        "$(url "$1" MANY/)") || { fail list "$1" "curl"; return; }
    set -- "$1" $r
    lines=$(wc -l <"$RUN/list.txt")
    [ "$lines" -ge "$LIST_FILES" ] || { fail list "$1" "$lines lines"; return; }
    record list "$1" "$(awk -v p="$2" -v t="$3" 'BEGIN{printf "%.4f", t-p}')"
    EXTRA["lines|$1"]=$lines
    UNITS=1
}
# 3c. MLSD of the same folder, where FEAT names MLST: seconds from the MLSD command to
#     the 226 reply, and the entries received (lines with a file's type fact: a LIST
#     sent instead would not count). Servers without it record nothing (n/a).
m_mlsd() {
    [ -n "${MLSD_OFFERED[$1]:-}" ] || return 0
    local r lines
    r=$("${CURL[@]}" -X MLSD -o "$RUN/mlsd.txt" -w '%{time_pretransfer} %{time_total}' \
        "$(url "$1" MANY/)") || { fail mlsd "$1" "curl"; return; }
    set -- "$1" $r
    lines=$(grep -ci 'type=file;' "$RUN/mlsd.txt" || true)
    [ "$lines" -ge "$LIST_FILES" ] || { fail mlsd "$1" "$lines entries"; return; }
    record mlsd "$1" "$(awk -v p="$2" -v t="$3" 'BEGIN{printf "%.4f", t-p}')"
    EXTRA["mlsd_lines|$1"]=$(wc -l <"$RUN/mlsd.txt")
    UNITS=1
}
# 4. Logins: connect, USER, PASS, NOOP, QUIT, one session after another.
m_login() {
    local r
    r=$("$LOAD" login "${PORT[$1]}" "$BENCH_USER" "$BENCH_PASS" "$LOGIN_SECONDS") ||
        { fail login "$1" "$r"; return; }
    record login "$1" "$(sed 's/.* rate=\([0-9.]*\).*/\1/' <<<"$r")"
    UNITS=$(sed 's/^sessions=\([0-9]*\).*/\1/' <<<"$r" | awk '{print $1/1000}')
}
# 5./6. Concurrent fetches of the small file, with the PSS of the server's process tree
#       sampled meanwhile.
m_fetch() {
    local r
    sleep 0.5  # let the sessions of the last test end
    r=$("$LOAD" fetch "${PORT[$1]}" "$BENCH_USER" "$BENCH_PASS" SMALL.BIN "$CLIENTS" "$FETCHES" \
        "${PID[$1]}") || { fail fetch "$1" "$r"; return; }
    record fetch "$1" "$(sed 's/.* mbps=\([0-9.]*\).*/\1/' <<<"$r")"
    record pss "$1" "$(sed 's/.* pss_peak_kib=\([0-9]*\).*/\1/' <<<"$r" | awk '{printf "%.1f", $1/1024}')"
    record pss_idle "$1" "$(sed 's/.* pss_idle_kib=\([0-9]*\).*/\1/' <<<"$r" | awk '{printf "%.1f", $1/1024}')"
    UNITS=$(sed 's/.* bytes=\([0-9]*\).*/\1/' <<<"$r" | awk '{print $1/1073741824}')
}

# The server's CPU time around one test (ms, its whole process tree, after its sessions
# have ended), kept per unit of work: CPU[metric|key].
cpu_now() { "$LOAD" cpu "${PID[$1]}" | sed 's/cpu_ms=//'; }
measure() {  # metric, key, units of work: runs m_metric, records the CPU per unit
    local before after units
    before=$(cpu_now "$2")
    "m_$1" "$2"
    sleep 0.3
    after=$(cpu_now "$2")
    units=${UNITS:-0}
    [ "$units" = 0 ] || [ "$WARMUP" = 1 ] && return
    VALUES["cpu_$1|$2"]+="$(awk -v a="$before" -v b="$after" -v u="$units" 'BEGIN{printf "%.1f", (b-a)/u}') "
}

# Which servers offer MLSD: those whose FEAT reply names MLST (RFC 3659).
declare -A MLSD_OFFERED
for key in "${SERVERS[@]}"; do
    feat=$("${CURL[@]}" --max-time 10 -v -Q FEAT -l -o /dev/null "$(url "$key" "")" 2>&1 || true)
    if grep -qi '^< *MLST' <<<"$feat"; then
        MLSD_OFFERED[$key]=1
    else
        log "${NAME[$key]} does not offer MLSD: its MLSD row shows n/a"
    fi
done

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
for metric in retr retr_raw stor list mlsd login fetch; do
    if [ "$metric" = stor ]; then
        # One unrecorded upload per server first: on a virtual machine the first gigabyte
        # written into memory unused for a while costs several times the kernel time of
        # the next, for every server, which would otherwise decide the early rounds.
        log "stor, warm-up round (not recorded)"
        WARMUP=1
        for key in "${SERVERS[@]}"; do measure stor "$key"; done
        WARMUP=0
    fi
    for rep in $(seq "$REPS"); do
        log "$metric, round $rep of $REPS"
        # Each round starts with the next server, so that no server always follows the
        # same one (a STOR right after another server's STOR meets its write-back).
        shift_by=$(((rep - 1) % ${#SERVERS[@]}))
        for key in "${SERVERS[@]:shift_by}" "${SERVERS[@]:0:shift_by}"; do
            [ "$metric" = retr_raw ] && m_bare
            UNITS=0
            measure "$metric" "$key"
        done
    done
done

# For reference, engine_bench: the engine's send_file next to a bare sendfile loop.
log "engine_bench (bare sendfile and the engine's send_file, $big_bytes bytes)"
bare_out=$(TMPDIR=$WORK "$BUILD/bench/engine_bench" "$big_bytes") || log "engine_bench failed"
bare_values=$(sed -n 's/^run [0-9]*: .*bare sendfile \([0-9.]*\) MB\/s$/\1/p' <<<"$bare_out" | tr '\n' ' ')
engine_values=$(sed -n 's/^run [0-9]*: send_file \([0-9.]*\) MB\/s.*/\1/p' <<<"$bare_out" | tr '\n' ' ')
took=$(($(date +%s) - started))
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
stop_servers

# --- Results ------------------------------------------------------------------------
median() {  # numbers as arguments
    printf '%s\n' "$@" | grep . | sort -g |
        awk '{a[NR]=$1} END{if(NR==0)print "n/a"; else if(NR%2)print a[(NR+1)/2];
                          else printf "%.6g\n",(a[NR/2]+a[NR/2+1])/2}'
}
med() {  # metric, key
    # shellcheck disable=SC2086
    median ${VALUES["$1|$2"]:-}
}
ratio() {  # a, b: a/b with two decimals, or n/a
    awk -v a="$1" -v b="$2" 'BEGIN{if(a==""||b==""||a=="n/a"||b=="n/a"||b==0)print "n/a";
                                  else printf "%.2f", a/b}'
}
# The ratio to vsftpd, oriented so that more is better (for LIST seconds: vsftpd/x).
better_ratio() {  # metric, key
    local v m
    v=$(med "$1" vsftpd) m=$(med "$1" "$2")
    case $1 in list) ratio "$v" "$m" ;; *) ratio "$m" "$v" ;; esac
}
# shellcheck disable=SC2086
bare=$(median ${VALUES[bare]:-})
# shellcheck disable=SC2086
engine=$(median $engine_values)
# shellcheck disable=SC2086
engine_bare=$(median $bare_values)

cell() {  # metric, key: "median (ratio×)"
    local m r
    m=$(med "$1" "$2")
    r=$(better_ratio "$1" "$2")
    [ -n "${FAILS["$1|$2"]:-}" ] && m="$m, ${FAILS["$1|$2"]} failed"
    if [ "$2" = vsftpd ]; then echo "$m"; else echo "$m (${r}×)"; fi
}
declare -A LABEL=(
    [retr]="1. RETR ${BIG_MB} MiB, curl → /dev/null (MB/s)"
    [retr_raw]="1b. RETR ${BIG_MB} MiB, ftp_load 1 MiB reads (MB/s)"
    [stor]="2. STOR ${BIG_MB} MiB, curl (MB/s)"
    [list]="3. LIST of ${LIST_FILES} files (s; ratio = vsftpd time / time)"
    [mlsd]="3c. MLSD of ${LIST_FILES} files (s; ratio = fastest MLSD peer's time / time)"
    [login]="4. Logins, one after another (sessions/s)"
    [fetch]="5. ${CLIENTS} clients × ${FETCHES} × ${SMALL_KB} KiB (aggregate MB/s)"
    [pss]="6. Peak PSS during 5, process tree (MiB; ratio = PSS / vsftpd's)"
    [pss_idle]="6b. PSS before 5, process tree (MiB; ratio = PSS / vsftpd's)"
    [cpu_retr]="RETR, curl: ms per GiB"
    [cpu_retr_raw]="RETR, ftp_load: ms per GiB"
    [cpu_stor]="STOR: ms per GiB"
    [cpu_list]="LIST: ms per listing (10 ms ticks)"
    [cpu_mlsd]="MLSD: ms per listing (10 ms ticks; ratio = / its own LIST's)"
    [cpu_login]="Logins: µs per session"
    [cpu_fetch]="${CLIENTS} clients (their logins included): ms per GiB"
)
pss_ratio() { ratio "$(med "$1" "$2")" "$(med "$1" vsftpd)"; }
# MLSD against the fastest peer that offers it (vsftpd does not): "median (ratio×)".
mlsd_cell() {  # key
    local m best
    m=$(med mlsd "$1")
    best=$(best_peer mlsd)
    [ -n "${FAILS["mlsd|$1"]:-}" ] && m="$m, ${FAILS["mlsd|$1"]} failed"
    if [ "$m" = n/a ]; then echo "n/a"; else echo "$m ($(ratio "$best" "$(med mlsd "$1")")×)"; fi
}
row() {  # metric
    local line="| ${LABEL[$1]} |" key
    for key in "${SERVERS[@]}"; do
        case $1 in
            mlsd) line+=" $(mlsd_cell "$key") |" ;;
            cpu_mlsd)
                if [ "$(med "$1" "$key")" = n/a ]; then line+=" n/a |"
                else line+=" $(med "$1" "$key") ($(ratio "$(med "$1" "$key")" "$(med cpu_list "$key")")×) |"; fi ;;
            pss|pss_idle|cpu_*)
                if [ "$key" = vsftpd ]; then line+=" $(med "$1" "$key") |"
                else line+=" $(med "$1" "$key") ($(pss_ratio "$1" "$key")×) |"; fi ;;
            *) line+=" $(cell "$1" "$key") |" ;;
        esac
    done
    echo "$line"
}
verdict() {  # condition (awk expression over x), x: met/missed
    awk -v x="$2" "BEGIN{if(x==\"n/a\")print \"n/a\"; else if($1)print \"met\"; else print \"**missed**\"}"
}
best_peer() {  # metric: best peer median (lowest for list and mlsd)
    local key best="" m
    for key in "${SERVERS[@]}"; do
        case $key in kftpd_*) continue ;; esac
        m=$(med "$1" "$key")
        [ "$m" = n/a ] && continue
        if [ -z "$best" ]; then best=$m; continue; fi
        case $1 in
            list|mlsd) best=$(awk -v a="$best" -v b="$m" 'BEGIN{print (b<a)?b:a}') ;;
            *) best=$(awk -v a="$best" -v b="$m" 'BEGIN{print (b>a)?b:a}') ;;
        esac
    done
    echo "${best:-n/a}"
}

{
    echo "<!-- bench:results:begin (written by bench/run_bench.sh; text outside these markers is kept) -->"
    echo "## Results$([ "$quick" = 1 ] && echo " (quick run)")"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); run took ${took} s"
    echo "- Machine: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')),"\
         "$(awk '/MemTotal/{printf "%.1f GiB", $2/1048576}' /proc/meminfo) memory, kernel $(uname -r),"\
         "$(. /etc/os-release && echo "$PRETTY_NAME"); load average at start $load_start, at end $load_end"
    echo "- kftpd: commit ${VERSION[kftpd_FATAL]:-?}, build type $BUILD_TYPE; peers: vsftpd ${VERSION[vsftpd]:-?},"\
         "pure-ftpd ${VERSION[pureftpd]:-not run}, proftpd ${VERSION[proftpd]:-not run}; $(curl --version | head -n 1 | cut -d' ' -f1-2)"
    echo "- Sizes: file $BIG_MB MiB, listing $LIST_FILES files, logins $LOGIN_SECONDS s, fetch $CLIENTS clients ×"\
         "$FETCHES × $SMALL_KB KiB; $REPS rounds, each round runs every server once in turn (interleaved), starting one server later than the round before"
    [ ${#SKIPPED[@]} -gt 0 ] && echo "- Not run: ${SKIPPED[*]}"
    echo "- Command: \`$( [ "$quick" = 1 ] && echo "BENCH_QUICK=1 ")bench/run_bench.sh\`"
    echo
    echo "Medians of $REPS rounds; in parentheses the ratio to vsftpd (more is better, except PSS)."
    echo
    header="| Measure |" rule="| --- |"
    for key in "${SERVERS[@]}"; do header+=" ${NAME[$key]} |"; rule+=" ---: |"; done
    echo "$header"
    echo "$rule"
    for metric in retr retr_raw stor list; do row "$metric"; done
    line="| 3b. LIST lines received |"
    for key in "${SERVERS[@]}"; do line+=" ${EXTRA["lines|$key"]:-n/a} |"; done
    echo "$line"
    row mlsd
    line="| 3d. MLSD time / LIST time of the same server (1.00 or less: no slower) |"
    for key in "${SERVERS[@]}"; do line+=" $(ratio "$(med mlsd "$key")" "$(med list "$key")") |"; done
    echo "$line"
    line="| 3e. MLSD lines received |"
    for key in "${SERVERS[@]}"; do line+=" ${EXTRA["mlsd_lines|$key"]:-n/a} |"; done
    echo "$line"
    for metric in login fetch pss pss_idle; do row "$metric"; done
    line="| 7. RETR (curl) / bare sendfile limit |"
    for key in "${SERVERS[@]}"; do line+=" $(ratio "$(med retr "$key")" "$bare") |"; done
    echo "$line"
    line="| 7b. RETR (ftp_load) / bare sendfile limit |"
    for key in "${SERVERS[@]}"; do line+=" $(ratio "$(med retr_raw "$key")" "$bare") |"; done
    echo "$line"
    echo
    echo "7. Physical limit (\`ftp_load bare\`, measured in every round of 1b before each server: the same $big_bytes-byte"\
         "file sent with a bare \`sendfile\` over loopback to a reader that discards it 1 MiB at a time):"\
         "median **$bare MB/s** (rounds: ${VALUES[bare]% }). For reference, engine_bench after the rounds:"\
         "the engine's \`send_file\` $engine MB/s (runs: ${engine_values% }), its bare loop $engine_bare MB/s"\
         "(runs: ${bare_values% })."
    echo
    echo "### Server CPU time"
    echo
    echo "CPU time of the server's whole process tree (utime + stime of the live processes plus"\
         "those reaped, from /proc/PID/stat, in 10 ms ticks) around each test, per unit of work;"\
         "medians, in parentheses the ratio to vsftpd (less is better). Independent of how busy"\
         "the machine is, unlike the rates above."
    echo
    echo "$header"
    echo "$rule"
    for metric in cpu_retr cpu_retr_raw cpu_stor cpu_list cpu_mlsd cpu_login cpu_fetch; do
        row "$metric"
    done
    echo
    echo "### Commands"
    echo
    echo "Per server (PORT its control port; \`ftp_load\` is \`$BUILD/bench/ftp_load\`):"
    echo
    echo '```'
    echo "1   curl -s -S --disable-epsv --max-time 600 -o /dev/null -w '%{size_download} %{time_pretransfer} %{time_total}' ftp://$BENCH_USER:$BENCH_PASS@127.0.0.1:PORT/$BIG"
    echo "1b  ftp_load fetch PORT $BENCH_USER $BENCH_PASS $BIG 1 1"
    echo "2   curl -s -S --disable-epsv --max-time 600 -T $DATA/$BIG -w '%{size_upload} %{time_pretransfer} %{time_total}' ftp://$BENCH_USER:$BENCH_PASS@127.0.0.1:PORT/UPLOAD/UP_<SERVER>.BIN"
    echo "3   curl -s -S --disable-epsv --max-time 600 -o list.txt -w '%{time_pretransfer} %{time_total}' ftp://$BENCH_USER:$BENCH_PASS@127.0.0.1:PORT/MANY/"
    echo "3c  curl -s -S --disable-epsv --max-time 600 -X MLSD -o mlsd.txt -w '%{time_pretransfer} %{time_total}' ftp://$BENCH_USER:$BENCH_PASS@127.0.0.1:PORT/MANY/"
    echo "    (3c only where the FEAT reply, as curl -v -Q FEAT -l shows it, has an MLST line)"
    echo "4   ftp_load login PORT $BENCH_USER $BENCH_PASS $LOGIN_SECONDS"
    echo "5,6 ftp_load fetch PORT $BENCH_USER $BENCH_PASS SMALL.BIN $CLIENTS $FETCHES LAUNCHER_PID"
    echo "7   ftp_load bare $DATA/$BIG"
    echo "CPU ftp_load cpu LAUNCHER_PID   (before and after each test)"
    echo '```'
    echo
    echo "### Every round"
    echo
    echo "| Measure | Server | Values in round order |"
    echo "| --- | --- | --- |"
    for metric in retr retr_raw stor list mlsd login fetch pss pss_idle \
        cpu_retr cpu_retr_raw cpu_stor cpu_list cpu_mlsd cpu_login cpu_fetch; do
        for key in "${SERVERS[@]}"; do
            echo "| $metric | ${NAME[$key]} | ${VALUES["$metric|$key"]:-none}$([ -n "${FAILS["$metric|$key"]:-}" ] && echo "; ${FAILS["$metric|$key"]} failed") |"
        done
    done
    echo
    echo "### Targets"
    echo
    echo "| Target | kftpd FATAL | kftpd INFORMATIONAL |"
    echo "| --- | --- | --- |"
    for metric in retr retr_raw stor fetch list; do
        best=$(best_peer "$metric")
        f=$(med "$metric" kftpd_FATAL) i=$(med "$metric" kftpd_INFORMATIONAL)
        if [ "$metric" = list ]; then
            echo "| ${LABEL[$metric]%% (*}: faster than the best peer ($best s) |"\
                 "$(verdict 'x+0>0 && x+0<='"$best" "$f") ($f s, $(ratio "$best" "$f")×) |"\
                 "$(verdict 'x+0>0 && x+0<='"$best" "$i") ($i s, $(ratio "$best" "$i")×) |"
        else
            echo "| ${LABEL[$metric]%% (*}: ahead of the best peer ($best MB/s) |"\
                 "$(verdict 'x+0>='"$best" "$f") ($(ratio "$f" "$best")×) |"\
                 "$(verdict 'x+0>='"$best" "$i") ($(ratio "$i" "$best")×) |"
        fi
        fr=$(better_ratio "$metric" kftpd_FATAL) ir=$(better_ratio "$metric" kftpd_INFORMATIONAL)
        echo "| ${LABEL[$metric]%% (*}: at least 1.0× vsftpd | $(verdict 'x>=1.0' "$fr") (${fr}×) |"\
             "$(verdict 'x>=1.0' "$ir") (${ir}×) |"
    done
    for metric in retr retr_raw; do
        fr=$(ratio "$(med "$metric" kftpd_FATAL)" "$bare") ir=$(ratio "$(med "$metric" kftpd_INFORMATIONAL)" "$bare")
        echo "| ${LABEL[$metric]%% (*} ≥ 90% of bare sendfile | $(verdict 'x>=0.9' "$fr") (${fr}) |"\
             "$(verdict 'x>=0.9' "$ir") (${ir}) |"
    done
    best=$(best_peer mlsd)
    f=$(med mlsd kftpd_FATAL) i=$(med mlsd kftpd_INFORMATIONAL)
    if [ "$best" = n/a ]; then  # no peer that offers MLSD ran
        echo "| ${LABEL[mlsd]%% (*}: faster than the best MLSD peer | n/a | n/a |"
    else
        echo "| ${LABEL[mlsd]%% (*}: faster than the best MLSD peer ($best s) |"\
             "$(verdict 'x+0>0 && x+0<='"$best" "$f") ($f s, $(ratio "$best" "$f")×) |"\
             "$(verdict 'x+0>0 && x+0<='"$best" "$i") ($i s, $(ratio "$best" "$i")×) |"
    fi
    fr=$(ratio "$f" "$(med list kftpd_FATAL)") ir=$(ratio "$i" "$(med list kftpd_INFORMATIONAL)")
    echo "| ${LABEL[mlsd]%% (*}: no slower than its own LIST | $(verdict 'x<=1.0' "$fr") (${fr}×) |"\
         "$(verdict 'x<=1.0' "$ir") (${ir}×) |"
    fr=$(better_ratio login kftpd_FATAL) ir=$(better_ratio login kftpd_INFORMATIONAL)
    echo "| Logins ≥ 10× vsftpd | $(verdict 'x>=10' "$fr") (${fr}×) | $(verdict 'x>=10' "$ir") (${ir}×) |"
    echo "| Logins ≥ 3× vsftpd (least) | $(verdict 'x>=3' "$fr") (${fr}×) | $(verdict 'x>=3' "$ir") (${ir}×) |"
    fr=$(pss_ratio pss kftpd_FATAL) ir=$(pss_ratio pss kftpd_INFORMATIONAL)
    echo "| Peak PSS ≤ 0.5× vsftpd's | $(verdict 'x<=0.5' "$fr") (${fr}×) | $(verdict 'x<=0.5' "$ir") (${ir}×) |"
    echo "<!-- bench:results:end -->"
} >"$RUN/results.md"

# Into the output file, between the markers; any other text in it stays.
mkdir -p "$(dirname "$OUT")"
if [ -f "$OUT" ] && grep -q 'bench:results:begin' "$OUT" && grep -q 'bench:results:end' "$OUT"; then
    awk -v new="$RUN/results.md" '
        /bench:results:begin/ {while ((getline l < new) > 0) print l; skip=1; next}
        /bench:results:end/ {skip=0; next}
        !skip {print}' "$OUT" >"$OUT.tmp" && mv "$OUT.tmp" "$OUT"
else
    { echo "# Performance"; echo; cat "$RUN/results.md"; } >"$OUT"
fi
cat "$RUN/results.md"
log "results written to $OUT"
