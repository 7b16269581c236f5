#!/usr/bin/env bash
# cmake --install puts both programs, both manual pages (compressed), the copyright file and
# the bash, zsh and fish completion under the prefix.
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for f in bin/swapwright bin/restora share/man/man1/swapwright.1.gz share/man/man1/restora.1.gz \
         share/doc/swapwright/copyright share/bash-completion/completions/swapwright \
         share/bash-completion/completions/restora \
         share/zsh/vendor-completions/_swapwright \
         share/fish/vendor_completions.d/swapwright.fish \
         share/fish/vendor_completions.d/restora.fish; do
    [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ -x "$prefix/bin/swapwright" ] && [ -x "$prefix/bin/restora" ]
