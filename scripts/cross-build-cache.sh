# Sourced by the scripts that build libraries for the mingw-w64 cross compiler once per machine: their cache.
#
# Each build goes into a folder of its own in $cache_dir (CIKU_CACHE_DIR, by
# default ~/.cache/ciku), outside the checkout, named with a KEY made from
# everything that goes into it (versions, patches, options, the compiler's
# version): a changed input builds anew, an unchanged one is found again at
# once. A link beside it names the last finished build; the cross build finds
# the libraries through it. $jobs: CIKU_JOBS, by default 2.
cache_dir="${CIKU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ciku}"
jobs="${CIKU_JOBS:-2}"

# cache_place NAME LINK INPUT...: sets $key from the INPUTs, $prefix to
# $cache_dir/NAME-mingw-w64-static-KEY and $link to $cache_dir/LINK.
cache_place() {
    local name=$1
    link="$cache_dir/$2"
    shift 2
    key="$(printf '%s\n' "$@" | sha256sum | cut -c1-12)"
    prefix="$cache_dir/$name-mingw-w64-static-$key"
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
