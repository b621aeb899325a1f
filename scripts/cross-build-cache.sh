# Sourced by the scripts that build libraries for a cross compiler (mingw-w64, emscripten) once per machine: their cache.
#
# Each build goes into a folder of its own in $cache_dir (CIKU_CACHE_DIR, by
# default ~/.cache/ciku), outside the checkout, named with a KEY made from
# everything that goes into it (versions, patches, options, the compiler's
# version): a changed input builds anew, an unchanged one is found again at
# once. A link beside it names the last finished build; the cross build finds
# the libraries through it. $jobs: CIKU_JOBS, by default 2.
#
# Two runs on one machine (a test run and a CI run) take turns: each build
# holds a lock (flock) on a file beside its link, LINK.lock, from before it
# looks for a finished build until its script ends, so the second run waits
# for the first and then finds its result instead of deleting its folders.
cache_dir="${CIKU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ciku}"
jobs="${CIKU_JOBS:-2}"

# cache_place NAME LINK INPUT...: takes the lock of LINK's builds (waiting
# for another run's), then sets $key from the INPUTs, $prefix to
# $cache_dir/NAME-$cache_target-KEY and $link to $cache_dir/LINK.
# $cache_target names the compiler: mingw-w64-static unless the script says.
cache_place() {
    local name=$1
    link="$cache_dir/$2"
    cache_lock "$2"
    shift 2
    key="$(printf '%s\n' "$@" | sha256sum | cut -c1-12)"
    prefix="$cache_dir/$name-${cache_target:-mingw-w64-static}-$key"
}

# cache_lock LINK: holds $cache_dir/LINK.lock on descriptor 9 until the
# script ends. The file itself stays: it is never part of a build's folders.
cache_lock() {
    mkdir -p "$cache_dir"
    exec 9>>"$cache_dir/$1.lock"
    if ! flock -n 9; then
        echo "Another run on this machine is building $1; waiting for it to finish"
        flock 9
    fi
}

# exit_if_built FILE MESSAGE: when $prefix holds FILE (what a finished build
# leaves last), points the link at it, prints MESSAGE and the folder, and
# ends the script.
exit_if_built() {
    [ -f "$prefix/$1" ] || return 0
    ln -sfn "$(basename "$prefix")" "$link"
    echo "$2: $prefix"
    exit 0
}

# cache_finished: points the link at the finished $prefix and removes the
# scratch folder $work.
cache_finished() {
    ln -sfn "$(basename "$prefix")" "$link"
    cd "$cache_dir"
    rm -rf "$work"
}
