#!/usr/bin/env bash
# Update engine against the standard tools on this machine: the check of an up-to-date folder,
# a full update over loopback, kestrel-update's peak memory and the window's longest stall.
# A measurement, not a test: it exits 0 also when a target is missed.
#
# usage: bench/update-bench.sh [BUILD_DIR]     (default: build/release)
# environment: BENCH_REPEAT (3), BENCH_ADDRESS (127.0.0.91; the devserver also takes the game
# ports of this address), BENCH_SKIP_GAP=1 leaves out the window measurement.

# shellcheck disable=SC2317 # the measured steps are functions run through timed
set -uo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$REPO/build/release}" && pwd) || exit 2
REPEAT=${BENCH_REPEAT:-3}
ADDRESS=${BENCH_ADDRESS:-127.0.0.91}

PUBLISH=$BUILD/tools/publish/kestrel-publish
UPDATE=$BUILD/tools/update/kestrel-update
DEVSERVER=$BUILD/tools/devserver/kestrel-devserver
GAP=$BUILD/bench/kestrel-eventloop-gap

CLIENT=$REPO/build/bench-client
CLIENT_STAMP=$REPO/build/bench-client.stamp
WEB=$REPO/build/bench-web
SOURCE=$WEB/updater/client
RUN=$REPO/build/bench-run
# Bump when the generated client changes, so that a cached one is made again.
CLIENT_VERSION=1

say() { printf '%s\n' "$*" >&2; }
die() {
    say "update-bench: $*"
    exit 2
}

for tool in "$PUBLISH" "$UPDATE" "$DEVSERVER" "$GAP"; do
    [[ -x $tool ]] || die "missing $tool; build it: cmake --build $BUILD --target $(basename "$tool") -j1"
done
for tool in openssl sha1sum curl bunzip2 python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || die "missing $tool"
done

# ---- the client: about 2,000 files and 500 MB, made once ----------------------------------------

make_client() {
    rm -rf "$CLIENT" "$CLIENT_STAMP"
    mkdir -p "$CLIENT"
    say "making the bench client in $CLIENT (once) ..."
    python3 - "$CLIENT" <<'PY' || return 1
import os, random, sys

root = sys.argv[1]
rng = random.Random(4)
MB = 1 << 20
TOTAL = 500 * MB

# Many small files, a hundred of some MB, a few of tens of MB.
small = [int(200 * (256 * 1024 / 200) ** rng.random()) for _ in range(1894)]
big = [18 * MB, 22 * MB, 26 * MB, 30 * MB, 34 * MB, 40 * MB]
medium_count = 100
medium_total = TOTAL - sum(small) - sum(big)
weights = [rng.uniform(0.3, 1.7) for _ in range(medium_count)]
medium = [int(medium_total * w / sum(weights)) for w in weights]
sizes = small + medium + big
sizes[0] += TOTAL - sum(sizes)
rng.shuffle(sizes)

# Text-like content: words of a fixed vocabulary in a skewed mix, lines of varying length.
letters = "abcdefghijklmnopqrstuvwxyz"
vocab = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 11))) for _ in range(3000)]
vocab += [str(n) for n in range(200)] + ["=", "\r\n", "\r\n", "[", "]", ";", "\r\n\r\n"]
cum, acc = [], 0.0
for i in range(len(vocab)):
    acc += 1.0 / (i + 3)
    cum.append(acc)

def text(n):
    out, have = [], 0
    while have < n:
        chunk = " ".join(rng.choices(vocab, cum_weights=cum, k=60000)).encode()
        out.append(chunk)
        have += len(chunk)
    return b"".join(out)[:n]

folders = ["System", "Data", "Maps", "Textures", "Sounds", "Music", "Fonts", "Scripts", "Video"]
for i, size in enumerate(sizes):
    top = folders[i % len(folders)]
    sub = "%s/part%02d" % (top, (i * 7) % 23) if i % 3 else top
    compressible = i % 2 == 0
    name = "%s/file%04d.%s" % (sub, i, "txt" if compressible else "bin")
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            step = min(left, 4 * MB)
            f.write(text(step) if compressible else rng.randbytes(step))
            left -= step
PY
    echo "$CLIENT_VERSION" >"$CLIENT_STAMP"
}

if [[ $(cat "$CLIENT_STAMP" 2>/dev/null) != "$CLIENT_VERSION" ]]; then
    make_client || die "could not make the bench client"
fi

mkdir -p "$SOURCE" "$RUN"
LIST0=$RUN/files.list0 # the client's files, relative, NUL-separated
(cd "$CLIENT" && find . -type f -printf '%P\0' | sort -z) >"$LIST0"
FILE_COUNT=$(tr -cd '\0' <"$LIST0" | wc -c)
CLIENT_BYTES=$(cd "$CLIENT" && du -sb --apparent-size . | cut -f1)
COMPRESSIBLE_COUNT=$(cd "$CLIENT" && find . -type f -name '*.txt' | wc -l)

say "publishing into $SOURCE ..."
publish_start=$(date +%s%N)
"$PUBLISH" "$CLIENT" "$SOURCE" --rev 1 >"$RUN/publish.log" 2>&1 || die "kestrel-publish failed: $(cat "$RUN/publish.log")"
publish_s=$(awk -v ns=$(($(date +%s%N) - publish_start)) 'BEGIN { printf "%.1f", ns / 1e9 }')
PACKED_BYTES=$(du -sb --apparent-size "$SOURCE" | cut -f1)

# ---- the HTTP server: kestrel-devserver on loopback, for Kestrel and the reference alike -------

SERVER_PID=
stop_server() {
    if [[ -n $SERVER_PID ]]; then
        kill "$SERVER_PID" 2>/dev/null
        wait "$SERVER_PID" 2>/dev/null
    fi
}
trap stop_server EXIT

start_server() {
    local fifo=$RUN/devserver.out line
    rm -f "$fifo"
    "$DEVSERVER" --address "$ADDRESS" --port 0 --root "$WEB" >"$fifo" 2>"$RUN/devserver.err" &
    SERVER_PID=$!
    for _ in $(seq 100); do
        if grep -q KESTREL_GAME_SERVER_HOST "$fifo" 2>/dev/null; then
            while read -r line; do
                export "${line#export }"
            done <"$fifo"
            return 0
        fi
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    SERVER_PID=
    return 1
}
start_server || die "kestrel-devserver did not start on $ADDRESS: $(cat "$RUN/devserver.err")"
BASE_URL=$KESTREL_PROJECT_WEB_HOST/updater/client
curl -sf -o /dev/null "$BASE_URL/files.lst.bz2" || die "the server does not serve $BASE_URL/files.lst.bz2"

# ---- helpers ------------------------------------------------------------------------------------

# Wall time of a command in seconds (stdout and stderr to LOG); sets ELAPSED and STATUS.
LOG=$RUN/last.log
timed() {
    local start
    start=$(date +%s%N)
    "$@" >"$LOG" 2>&1
    STATUS=$?
    ELAPSED=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
within() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v <= t) }'; }
verdict() { if within "$1" "$2"; then echo met; else echo MISSED; fi; }

# Writes out what earlier steps left in the page cache, so that no step pays for another's writes.
settle() { sync; }

load() { cut -d' ' -f1-3 /proc/loadavg; }
LOADS=()
note_load() { LOADS+=("$1: $(load)"); }

say "client: $FILE_COUNT files ($COMPRESSIBLE_COUNT text-like), $CLIENT_BYTES bytes; published $PACKED_BYTES bytes in ${publish_s} s"
say "server: $KESTREL_PROJECT_WEB_HOST (kestrel-devserver); load average at start: $(load)"
note_load start

# ---- a. the check of an up-to-date folder ---------------------------------------------------------

UPTODATE=$RUN/uptodate
rm -rf "$UPTODATE"
cp -a "$CLIENT" "$UPTODATE" || die "cannot copy the client"
# Every tool reads from the page cache: warm it once before anything is timed.
(cd "$UPTODATE" && xargs -0 cat <"$LIST0" >/dev/null)
settle

check_kestrel() { "$UPDATE" --dir "$UPTODATE" --url "$BASE_URL/"; }
check_openssl() { (cd "$UPTODATE" && xargs -0 openssl dgst -sha1 <"$LIST0" >/dev/null); }
check_sha1sum() { (cd "$UPTODATE" && xargs -0 sha1sum <"$LIST0" >/dev/null); }

K_CHECK=() O_CHECK=() S_CHECK=()
for ((r = 1; r <= REPEAT; ++r)); do
    timed check_kestrel
    [[ $STATUS == 0 ]] || die "kestrel-update on the up-to-date folder ended with $STATUS: $(tail -3 "$LOG")"
    grep -q '^Извлечение ' "$LOG" && die "kestrel-update downloaded files in the up-to-date folder"
    K_CHECK+=("$ELAPSED")
    timed check_openssl
    [[ $STATUS == 0 ]] || die "openssl dgst failed"
    O_CHECK+=("$ELAPSED")
    timed check_sha1sum
    [[ $STATUS == 0 ]] || die "sha1sum failed"
    S_CHECK+=("$ELAPSED")
    say "a. run $r: kestrel ${K_CHECK[-1]} s, openssl ${O_CHECK[-1]} s, sha1sum ${S_CHECK[-1]} s"
done
note_load "after a"
rm -rf "$UPTODATE"

# ---- b./c. a full update of an empty folder ------------------------------------------------------

FULL=$RUN/full
REF=$RUN/reference

update_kestrel() { /usr/bin/time -v -o "$RUN/time.txt" "$UPDATE" --dir "$FULL" --url "$BASE_URL/"; }

# The same job by hand: the list as Kestrel fetches it, then each file through curl and bunzip2,
# folders made as they are met (the names come from the client's own listing).
update_reference() (
    cd "$REF" || exit 1
    curl -s "$BASE_URL/files.lst.bz2" | bunzip2 >files.lst || exit 1
    declare -A made=()
    while IFS= read -r -d '' file; do
        folder=${file%/*}
        if [[ $folder != "$file" && -z ${made[$folder]:-} ]]; then
            mkdir -p "$folder"
            made[$folder]=1
        fi
        curl -s "$BASE_URL/$file.bz2" | bunzip2 >"$file" || exit 1
    done <"$LIST0"
)

# Same files, same contents as the client (list and settings files aside).
same_as_client() {
    local folder=$1
    [[ $(cd "$folder" && find . -type f -printf '%P\0' | grep -zv '^files\.lst$\|^settings\.dll$' | sort -z | sha1sum) == \
        $(sha1sum <"$LIST0") ]] || return 1
    (cd "$folder" && xargs -0 sha1sum <"$LIST0") | cmp -s - <(cd "$CLIENT" && xargs -0 sha1sum <"$LIST0")
}

K_FULL=() R_FULL=() K_RSS=()
for ((r = 1; r <= REPEAT; ++r)); do
    rm -rf "$FULL" && mkdir -p "$FULL"
    settle
    timed update_kestrel
    [[ $STATUS == 0 ]] || die "kestrel-update into an empty folder ended with $STATUS: $(tail -3 "$LOG")"
    K_FULL+=("$ELAPSED")
    K_RSS+=("$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$RUN/time.txt")")

    rm -rf "$REF" && mkdir -p "$REF"
    settle
    timed update_reference
    [[ $STATUS == 0 ]] || die "the reference loop failed: $(tail -3 "$LOG")"
    R_FULL+=("$ELAPSED")
    say "b. run $r: kestrel ${K_FULL[-1]} s (peak RSS ${K_RSS[-1]} MB), curl | bunzip2 ${R_FULL[-1]} s"
    if ((r == 1)); then
        same_as_client "$FULL" || die "kestrel-update's folder differs from the client"
        same_as_client "$REF" || die "the reference loop's folder differs from the client"
    fi
done
note_load "after b"
rm -rf "$FULL" "$REF"

# ---- d. the window's event loop during a full update ----------------------------------------------

GAPS=() GAP_DETAIL=() W_CHECK=()
if [[ ${BENCH_SKIP_GAP:-0} != 1 ]]; then
    for ((r = 1; r <= REPEAT; ++r)); do
        settle
        timed env QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
            QTWEBENGINE_DISABLE_SANDBOX=1 "$GAP" "$RUN"
        line=$(grep '^longest_gap_ms' "$LOG")
        [[ $STATUS == 0 && -n $line ]] || die "kestrel-eventloop-gap failed: $(tail -5 "$LOG")"
        GAPS+=("$(awk '{ print $2 }' <<<"$line")")
        W_CHECK+=("$(awk '/^window_check_s/ { print $2 }' "$LOG")")
        GAP_DETAIL+=("$line | $(grep '^longest gap while' "$LOG" | cut -d: -f2- | sed 's/^ //')")
        say "d. run $r: $line; window check ${W_CHECK[-1]} s"
    done
    note_load "after d"
fi

# ---- the figures ----------------------------------------------------------------------------------

k_check=$(median "${K_CHECK[@]}")
o_check=$(median "${O_CHECK[@]}")
s_check=$(median "${S_CHECK[@]}")
check_ratio=$(ratio "$k_check" "$o_check")
sha1sum_ratio=$(ratio "$k_check" "$s_check")
k_full=$(median "${K_FULL[@]}")
r_full=$(median "${R_FULL[@]}")
full_ratio=$(ratio "$k_full" "$r_full")
rss=$(median "${K_RSS[@]}")
rss_max=$(printf '%s\n' "${K_RSS[@]}" | sort -g | tail -1)

faster=no
awk -v k="$k_check" -v s="$s_check" 'BEGIN { exit !(k < s) }' && faster=yes

echo
echo "Kestrel update benchmark — $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, build $(basename "$BUILD")"
echo "client: $FILE_COUNT files, $CLIENT_BYTES bytes ($COMPRESSIBLE_COUNT text-like files), $PACKED_BYTES bytes published"
echo "medians of $REPEAT runs, page cache warm, server kestrel-devserver on $ADDRESS"
echo
printf '%-46s %12s   %-16s %s\n' "figure" "measured" "target" "verdict"
printf '%-46s %12s   %-16s %s\n' "a. check up to date: kestrel-update" "$k_check s" "" ""
printf '%-46s %12s   %-16s %s\n' "   openssl dgst -sha1 (all files)" "$o_check s" "" ""
printf '%-46s %12s   %-16s %s\n' "   sha1sum (all files)" "$s_check s" "" ""
printf '%-46s %12s   %-16s %s\n' "   ratio kestrel / openssl" "$check_ratio" "<= 1.10" "$(verdict "$check_ratio" 1.10)"
printf '%-46s %12s   %-16s %s\n' "   ratio kestrel / sha1sum (faster: $faster)" "$sha1sum_ratio" "< 1" \
    "$([[ $faster == yes ]] && echo met || echo MISSED)"
printf '%-46s %12s   %-16s %s\n' "b. full update: kestrel-update" "$k_full s" "" ""
printf '%-46s %12s   %-16s %s\n' "   curl -s | bunzip2 loop" "$r_full s" "" ""
printf '%-46s %12s   %-16s %s\n' "   ratio kestrel / loop" "$full_ratio" "<= 1.05" "$(verdict "$full_ratio" 1.05)"
printf '%-46s %12s   %-16s %s\n' "c. kestrel-update peak RSS (max $rss_max MB)" "$rss MB" "< 64 MB" \
    "$(awk -v v="$rss_max" 'BEGIN { print (v < 64 ? "met" : "MISSED") }')"
if ((${#GAPS[@]})); then
    gap=$(median "${GAPS[@]}")
    printf '%-46s %12s   %-16s %s\n' "d. window thread: longest timer gap" "$gap ms" "<= 50 ms" "$(verdict "$gap" 50)"
    w_check=$(median "${W_CHECK[@]}")
    printf '%-46s %12s   %-16s %s\n' "   check up to date through the window" "$w_check s" \
        "(openssl x $(ratio "$w_check" "$o_check"))" ""
fi
echo
echo "runs: a kestrel ${K_CHECK[*]} | openssl ${O_CHECK[*]} | sha1sum ${S_CHECK[*]} (s)"
echo "      b kestrel ${K_FULL[*]} | loop ${R_FULL[*]} (s); c peak RSS ${K_RSS[*]} (MB)"
for detail in "${GAP_DETAIL[@]}"; do
    echo "      d $detail"
done
echo "load average (1, 5, 15 min): ${LOADS[*]}"
exit 0
