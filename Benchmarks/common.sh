# shellcheck shell=sh
# What the benchmark scripts share, sourced by each after it has set WORK (its scratch folder): the packages it
# needs, a check that the program it times is built, a description of the machine, and the timing and judging of
# runs. A time is the least of several runs: other work on the machine only ever slows a run down.
#
#     . "$(dirname "$0")/common.sh"

SCRIPT=$(basename "$0")

# need_packages PACKAGE...: installs the Debian packages that are missing (as root), or stops the run.
need_packages() {
    missing=""
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$SCRIPT: needs these packages; install them as root:$missing" >&2
        exit 1
    fi
    # shellcheck disable=SC2086 # one word a package
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

# need_built PROGRAM: stops the run when the program is not built.
need_built() {
    if [ ! -x "$1" ]; then
        echo "$SCRIPT: $1 is not built" >&2
        exit 1
    fi
}

# describe_machine: a line that says what the figures were measured on.
describe_machine() {
    echo "machine: $(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
        "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)," \
        "load $(cut -d' ' -f1-3 /proc/loadavg)"
}

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
ratio() { echo "scale=3; $1 / $2" | bc -l; }
least() { if [ "$(echo "$1 < $2" | bc -l)" -eq 1 ]; then echo "$1"; else echo "$2"; fi; }

# timed COMMAND...: the wall time of one run of the command, in seconds; its output goes to $WORK/output.
timed() {
    start=$(now)
    if ! "$@" >"$WORK/output" 2>"$WORK/errors"; then
        cat "$WORK/errors" >&2
        exit 1
    fi
    elapsed "$start" "$(now)"
}

# fastest RUNS COMMAND...: the least wall time of RUNS runs of the command; the output is the last run's. When
# BEFORE_EACH names a command, it runs untimed before each run.
fastest() {
    runs=$1
    shift
    best=""
    while [ "$runs" -gt 0 ]; do
        ${BEFORE_EACH:-}
        took=$(timed "$@")
        best=$(least "${best:-$took}" "$took")
        runs=$((runs - 1))
    done
    echo "$best"
}

# short NUMBER: a time or size to three significant digits, as the summary table shows it (1.84, 0.0290).
short() { printf '%#.3g' "$1"; }
# fraction RATIO: a ratio to three decimals, as judged (0.705, 1.184).
fraction() { printf '%.3f' "$1"; }

# The exit status that the script ends with; judge sets it to 1 when a figure misses its bar.
# shellcheck disable=SC2034 # read by the scripts that source this
status=0
# judge FIGURE BAR: sets verdict to "within" when FIGURE <= BAR, else to "MISSED", and then the run fails.
# shellcheck disable=SC2034 # verdict is read by the scripts that source this
judge() {
    if [ "$(echo "$1 <= $2" | bc -l)" -eq 1 ]; then verdict=within; else
        verdict=MISSED
        status=1
    fi
}

# figure WHAT INTAKEHUB PEER FIGURE BAR: the script's line for the summary table that Benchmarks/run gathers, with
# the verdict of the judge just before it. The fields are free text without a "|"; an empty one is left blank.
figure() {
    if [ "$verdict" = within ]; then met=met; else met=missed; fi
    echo "figure: $1 | $2 | $3 | $4 | $5 | $met"
}
