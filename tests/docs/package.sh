#!/usr/bin/env bash
# The Debian package, made as a user makes it (a plain configure, so the Release build, then
# cpack) twice, in two build folders of different names: the two packages are the same
# bytes. cpack, run from any folder, writes the package into the build folder only; the
# package holds the stripped programs, compressed manual pages, the copyright and changelog,
# the bash, zsh and fish completion, section utils, an extended description and dependencies
# computed from the binaries. Both programs are hardened as a Debian package is (read from
# the binaries: PIE, RELRO, BIND_NOW, the stack protector, fortified calls, control-flow
# protection where the machine has it; hardening-check agrees, and finds what the README
# says it finds). lintian reports no error, no
# warning and no hardening or unneeded-section note but the accepted ones listed with their
# reasons in packaging/lintian-accepted.
set -euo pipefail
top="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# make_package FOLDER: configures, builds and packages into FOLDER; cpack runs elsewhere.
# Both are made at once, each with half of the cores.
make_package() {
    local build="$work/$1"
    mkdir -p "$work/cpack-$1"
    cmake -S "$top" -B "$build" -G Ninja && cmake --build "$build" -j "$(( $(nproc) / 2 + 1 ))" &&
        (cd "$work/cpack-$1" && cpack --config "$build/CPackConfig.cmake")
}
make_package first >"$work/first.log" 2>&1 &
first=$!
make_package second-build >"$work/second-build.log" 2>&1 &
second=$!
wait "$first" || { cat "$work/first.log"; exit 1; }
wait "$second" || { cat "$work/second-build.log"; exit 1; }
for folder in first second-build; do
    [ -z "$(ls -A "$work/cpack-$folder")" ] || fail "cpack left files where it ran: $(ls -A "$work/cpack-$folder")"
done
debs=("$work"/first/swapwright_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no package in the build folder"; exit 1; }
deb=${debs[0]}
again=("$work"/second-build/swapwright_*.deb)
if ! cmp -s "$deb" "${again[0]}"; then
    fail "two packages of the same sources differ"
    diff <(dpkg-deb -I "$deb" md5sums; dpkg-deb -c "$deb") \
         <(dpkg-deb -I "${again[0]}" md5sums; dpkg-deb -c "${again[0]}") || true
fi

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for f in usr/bin/swapwright usr/bin/restora usr/share/man/man1/swapwright.1.gz \
         usr/share/man/man1/restora.1.gz usr/share/doc/swapwright/copyright \
         usr/share/doc/swapwright/changelog.Debian.gz \
         usr/share/bash-completion/completions/swapwright \
         usr/share/bash-completion/completions/restora \
         usr/share/zsh/vendor-completions/_swapwright \
         usr/share/fish/vendor_completions.d/swapwright.fish \
         usr/share/fish/vendor_completions.d/restora.fish; do
    grep -qx "\./$f" <<<"$contents" || fail "the package lacks $f"
done
dpkg-deb -x "$deb" "$work/root"
fortified=0
for program in swapwright restora; do
    binary="$work/root/usr/bin/$program"
    grep -q '\.symtab' <<<"$(readelf -S "$binary")" && fail "$program is not stripped"
    grep -q 'Type: *DYN' <<<"$(readelf -h "$binary")" || fail "$program is not a PIE"
    grep -q 'GNU_RELRO' <<<"$(readelf -l "$binary")" || fail "$program has no RELRO"
    grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$(readelf -d "$binary")" || fail "$program is not BIND_NOW"
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
    ! grep -q ' __[a-z0-9_]*_chk\b' <<<"$symbols" || fortified=$((fortified + 1))
    if [ "$(uname -m)" = x86_64 ]; then
        # Each function compiled with -fcf-protection starts with endbr64; without it only
        # the C library's start code has a few.
        code=$(objdump -d --no-show-raw-insn "$binary")
        [ "$(grep -c 'endbr64' <<<"$code")" -gt "$(grep -c -w 'ret' <<<"$code")" ] ||
            fail "$program has no control-flow protection"
    fi
done
# A program whose every guarded call is checked in full when compiled calls no __*_chk
# function (see packaging/lintian-accepted); fortify is on when the other one does.
[ "$fortified" -gt 0 ] || fail "neither program calls a fortified function"
hardening=$(hardening-check --nocfprotection "$work/root/usr/bin/swapwright") ||
    fail "hardening-check: $hardening"
# The README says what hardening-check finds, and what it does not.
for claim in 'stack clash protection "unknown"' 'control flow integrity "no"'; do
    grep -qF -- "$claim" "$top/README.md" || fail "the README does not say $claim"
done
for program in swapwright restora; do
    found=$(hardening-check "$work/root/usr/bin/$program" || true)
    for line in "Position Independent Executable: yes" "Stack protected: yes" \
                "Read-only relocations: yes" "Immediate binding: yes" \
                "Stack clash protection: unknown" "Control flow integrity: no"; do
        grep -qF " $line" <<<"$found" ||
            fail "hardening-check on $program does not say '$line', as the README does: $found"
    done
done
head -n 1 "$work/root/usr/share/doc/swapwright/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is $(dpkg-deb -f "$deb" Section)"
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 1 ] || fail "no extended description"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libpcre2-8-0; do
    grep -q "$library (>= " <<<"$depends" || fail "Depends lacks $library: $depends"
done

# An accepted line is "TAG: reason" or, for one file, "TAG [FILE]: reason".
accepted=$(sed -n 's/^\([a-z0-9-][a-z0-9-]*\( \[[^]]*\]\)\{0,1\}\): *[^ ].*/\1/p' \
               "$top/packaging/lintian-accepted")
report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>/dev/null) || true
while read -r kind _ tag where; do
    case $kind in
        E:) fail "lintian error: $tag" ;;
        W:) grep -qx -- "$tag" <<<"$accepted" || fail "lintian warning not accepted: $tag" ;;
        I:) case $tag in
                hardening-* | binary-has-unneeded-section)
                    grep -qxF -- "$tag $where" <<<"$accepted" ||
                        fail "lintian note not accepted: $tag $where" ;;
            esac ;;
    esac
done <<<"$report"
[ $status -eq 0 ] || echo "$report"
exit $status
